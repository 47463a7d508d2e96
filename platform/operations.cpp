// The platform operations as the program's code calls them: thin functions over the backend's
// public operations (the application handle's backend, or the installed one).
#include <cstdio>
#include <cstdlib>

#include "platform/backend.hpp"
#include "platform/clipboard.hpp"
#include "platform/console.hpp"
#include "platform/desktop.hpp"
#include "platform/keyboard.hpp"
#include "platform/shell.hpp"
#include "platform/shortcut.hpp"
#include "platform/threads.hpp"
#include "platform/tray.hpp"

namespace wendra::platform {

Builder make_builder() {
  Builder builder;
  builder.states = std::make_shared<StateRegistry>();
  return builder;
}

void add_plugin(Builder& builder, Plugin plugin) { builder.plugins.push_back(std::move(plugin)); }
void set_command_handler(Builder& builder, CommandHandler handler) { builder.command_handler = std::move(handler); }
void set_setup_hook(Builder& builder, SetupHook hook) { builder.setup = std::move(hook); }

Result<int> build_and_run(Backend& backend, Builder builder, std::shared_ptr<const AppContext> context) {
  return backend.build_and_run(std::move(builder), std::move(context));
}

std::optional<Window> find_window(const AppHandle& app, std::string_view label) {
  if (!app.backend || !app.backend->has_window(label)) return std::nullopt;
  return Window{app, std::string(label)};
}
bool show_window(const Window& window) { return window.app.backend->show_window(window.label); }
bool hide_window(const Window& window) { return window.app.backend->hide_window(window.label); }
bool focus_window(const Window& window) { return window.app.backend->focus_window(window.label); }

bool emit_to_all_pages(const AppHandle& app, std::string_view event, const Json& payload) {
  return app.backend && app.backend->emit_to_all_pages(event, payload);
}
bool post_to_main_thread(const AppHandle& app, std::function<void()> task) {
  return app.backend && app.backend->post(std::move(task));
}
void exit_app(const AppHandle& app, int code) { app.backend->exit_app(code); }
void restart_app(const AppHandle& app) { app.backend->restart_app(); }

WindowHandle foreground_window() { return current_backend()->foreground_window(); }
bool restore_window(WindowHandle window) { return current_backend()->restore_window(window); }
bool set_foreground_window(WindowHandle window) { return current_backend()->set_foreground_window(window); }
bool is_own_window(WindowHandle window) { return current_backend()->is_own_window(window); }

std::optional<std::string> read_clipboard_text() { return current_backend()->read_clipboard_text(); }
bool write_clipboard_text(const std::string& text) { return current_backend()->write_clipboard_text(text); }
std::uint64_t clipboard_change_count() { return current_backend()->clipboard_change_count(); }
bool wait_for_clipboard_change(std::uint64_t since, std::chrono::milliseconds timeout) {
  return current_backend()->wait_for_clipboard_change(since, timeout);
}

Result<KeyboardSimulator> create_keyboard_simulator() {
  if (auto opened = current_backend()->open_key_injection(); !opened) {
    return Result<KeyboardSimulator>::failure(opened.error());
  }
  KeyboardSimulator simulator;
  simulator.open = true;
  return simulator;
}

bool send_key(KeyboardSimulator& simulator, const Key& key, KeyDirection direction) {
  auto backend = current_backend();
  bool sent = backend->inject_key(key, direction);
  if (!sent) return false;
  if (direction == KeyDirection::press) {
    simulator.held.push_back(key);
  } else if (direction == KeyDirection::release) {
    std::erase(simulator.held, key);
  }
  return true;
}

void release_keyboard_simulator(KeyboardSimulator& simulator) {
  if (!simulator.open) return;
  auto backend = current_backend();
  for (auto it = simulator.held.rbegin(); it != simulator.held.rend(); ++it) {
    backend->inject_key(*it, KeyDirection::release);
  }
  simulator.held.clear();
  simulator.open = false;
}

void wait_for_shortcut_release() { current_backend()->wait_for_shortcut_release(); }

Result<Unit> register_shortcut(const AppHandle& app, const Shortcut& shortcut) {
  return app.backend->register_shortcut(shortcut);
}

MenuItem make_menu_item(const AppHandle&, std::string id, std::string text, bool enabled,
                        std::optional<std::string> accelerator) {
  return MenuItem{std::move(id), std::move(text), enabled, std::move(accelerator)};
}
Menu make_menu(const AppHandle&, std::vector<MenuItem> items) { return Menu{std::move(items)}; }
Result<Unit> build_tray_icon(const AppHandle& app, TrayIconSpec spec) {
  return app.backend->build_tray_icon(std::move(spec));
}

void print_line(std::string_view line) { current_backend()->print_line(line); }
void sleep_ms(unsigned milliseconds) { current_backend()->sleep_ms(milliseconds); }

void spawn_worker(std::function<void()> work) { current_backend()->spawn_worker(std::move(work)); }
void spawn_task(std::function<void()> task) { current_backend()->spawn_task(std::move(task)); }

void fatal_error(std::string_view message) {
  std::string text(message);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(101);
}

}  // namespace wendra::platform
