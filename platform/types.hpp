#pragma once
// Plain records shared by the platform operations and the backends.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace wendra::platform {

class Backend;
struct StateRegistry;
struct AppContext;

// A window of another program (an X11 window id on Linux, an HWND on Windows); 0 means none.
using WindowHandle = std::intptr_t;

// The running application: copyable, cheap, usable from any thread.
struct AppHandle {
  std::shared_ptr<Backend> backend;
  std::shared_ptr<StateRegistry> states;
  std::shared_ptr<const AppContext> context;
};

// One of the application's own windows, found by label.
struct Window {
  AppHandle app;
  std::string label;
};

// ---- global shortcut ----
enum Modifier : std::uint32_t {
  modifier_shift = 0x200,
  modifier_control = 0x8,
  modifier_alt = 0x1,
  modifier_super = 0x40,
};
enum class KeyCode : std::uint32_t { KeyT = 38 };

struct Shortcut {
  std::uint32_t modifiers = 0;
  KeyCode key = KeyCode::KeyT;
  std::uint32_t id() const { return (modifiers << 16) | static_cast<std::uint32_t>(key); }
  bool operator==(const Shortcut&) const = default;
};
enum class ShortcutState { pressed, released };
using ShortcutHandler = std::function<void(const AppHandle&, const Shortcut&, ShortcutState)>;

// ---- keyboard ----
enum class KeyName { control, character };
struct Key {
  KeyName name = KeyName::control;
  char32_t character = 0;  // for KeyName::character
  bool operator==(const Key&) const = default;
};
enum class KeyDirection { press, release, click };

// ---- tray and menu ----
struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;
};
struct Menu {
  std::vector<MenuItem> items;
};
enum class MouseButton { left, right, middle };
enum class MouseButtonState { up, down };
struct TrayEvent {
  enum class Kind { click, double_click, enter, move, leave } kind = Kind::click;
  MouseButton button = MouseButton::left;
  MouseButtonState state = MouseButtonState::up;
};
struct MenuEvent {
  std::string id;
};
struct TrayIconSettings {
  Menu menu;
  std::string tooltip;
  bool show_menu_on_left_click = true;
  std::function<void(const AppHandle&, const MenuEvent&)> on_menu_event;
  std::function<void(const AppHandle&, const TrayEvent&)> on_tray_event;
  std::optional<std::vector<std::uint8_t>> icon_rgba;  // 32 x 32 RGBA
  unsigned icon_width = 0, icon_height = 0;
};

// ---- shell ----
// The one-shot answer to a page's call: resolve with a JSON value or reject with a text.
struct Reply {
  std::function<void(const Json&)> resolve;
  std::function<void(const std::string&)> reject;
};

struct CommandCall {
  std::string name;
  Json args;
  std::string window_label;  // the calling window
  AppHandle app;
  Reply reply;
};

// Returns true when the call was handled (and answered); false leaves it to the shell.
using CommandHandler = std::function<bool(CommandCall&)>;
// Runs once on the main thread once the windows exist; a failure is fatal.
using SetupHook = std::function<Result<Unit>(const AppHandle&)>;

struct Plugin {
  std::string name;
  Json config;                       // filled from the context when the plug-in starts
  ShortcutHandler shortcut_handler;  // global-shortcut
  std::vector<Shortcut> shortcuts;   // global-shortcut: registered at build
  bool link_click_script = false;    // opener
};

struct Builder {
  std::vector<Plugin> plugins;
  std::shared_ptr<StateRegistry> states;
  CommandHandler command_handler;
  SetupHook setup;
};

}  // namespace wendra::platform
