#pragma once
// The backend seam: every platform service the program uses, implemented once per desktop
// (GTK/X11 on Linux, Win32 later) and once in memory for tests.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_context.hpp"
#include "platform/result.hpp"
#include "platform/types.hpp"

namespace wendra::platform {

class Backend {
 public:
  virtual ~Backend() = default;

  // Builds the application from the builder and context, runs the event loop on the calling
  // thread, creates the configured windows once the loop is ready and then calls the setup
  // hook. Returns the loop's exit code when it ends, or an error when it cannot run.
  virtual Result<int> build_and_run(Builder builder, std::shared_ptr<const AppContext> context) = 0;

  // Windows of the application, by label. Requests made off the main thread are queued to it.
  virtual bool has_window(std::string_view label) = 0;
  virtual bool show_window(std::string_view label) = 0;
  virtual bool hide_window(std::string_view label) = 0;
  virtual bool focus_window(std::string_view label) = 0;

  // Events to every page of every window.
  virtual bool emit_to_all_pages(std::string_view event, const Json& payload) = 0;

  // One-shot tasks on the main thread, run in the order posted. False once the loop has ended.
  virtual bool post_to_main_thread(std::function<void()> task) = 0;

  virtual void exit_app(int code) = 0;
  virtual void restart_app() = 0;

  // Desktop services around other programs' windows.
  virtual WindowHandle foreground_window() = 0;
  virtual bool restore_window(WindowHandle window) = 0;         // un-minimise / un-maximise
  virtual bool set_foreground_window(WindowHandle window) = 0;  // raise and activate
  // True when `window` is a top-level window of this program (never a paste target).
  virtual bool is_own_window(WindowHandle window) = 0;

  // The clipboard as text. nullopt when it holds no text or cannot be read.
  virtual std::optional<std::string> read_clipboard_text() = 0;
  virtual bool write_clipboard_text(const std::string& text) = 0;
  // A count that moves whenever the clipboard's contents change (a new owner, or its owner gone),
  // from any program; only its changes mean something. Read it before asking another program to
  // copy, then wait for it to move. Windows: the clipboard sequence number.
  virtual std::uint64_t clipboard_change_count() = 0;
  // Waits until the count differs from `since`, at most `timeout`; true once it has.
  virtual bool wait_for_clipboard_change(std::uint64_t since, std::chrono::milliseconds timeout) = 0;

  // Key injection. `open_key_injection` fails with a text when no simulator can be made.
  virtual std::optional<std::string> open_key_injection() = 0;
  virtual bool inject_key(const Key& key, KeyDirection direction) = 0;
  // Waits (bounded) until the keys of the capture shortcut are no longer held.
  virtual void wait_for_shortcut_release() {}

  // The global shortcut plug-in: registers a system-wide combination whose events go to the
  // plug-in's handler.
  virtual Result<Unit> register_shortcut(const Shortcut& shortcut) = 0;

  // Tray icon with its menu.
  virtual Result<Unit> build_tray_icon(TrayIconSpec spec) = 0;

  // Threads. Workers are detached; the update task runs on its own thread.
  virtual void spawn_worker(std::function<void()> work);
  virtual void spawn_task(std::function<void()> task);

  // Console and time.
  virtual void print_line(std::string_view line);
  virtual void sleep_ms(unsigned milliseconds);
};

// The backend of this process: the desktop services are process-wide, as the system's own are.
void install_backend(std::shared_ptr<Backend> backend);
std::shared_ptr<Backend> current_backend();

}  // namespace wendra::platform
