// The Win32 backend: the message loop, window requests and events from any thread, exit and
// restart, the web views, and the desktop services.
#include "platform/win32/backend.hpp"

#include <cstdio>

#include "platform/state.hpp"
#include "platform/threads.hpp"
#include "platform/win32/clipboard_sequence.hpp"
#include "platform/win32/com_apartment.hpp"
#include "platform/win32/desktop_services.hpp"
#include "platform/win32/installer_handoff.hpp"
#include "platform/page/shell_run.hpp"
#include "platform/win32/shell_state.hpp"

namespace wendra::platform::win32 {

namespace {

// Starts the program again with the command line it was started with.
[[noreturn]] void start_again() {
  wchar_t path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
  // Copied into a std::wstring because CreateProcessW may write into the command-line buffer it is
  // given.
  std::wstring command_line = GetCommandLineW();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // _Exit skips stdio flushing, so buffered output is written out here, before the new process
  // starts.
  std::fflush(stdout);
  std::fflush(stderr);
  if (length == 0 ||
      !CreateProcessW(path, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    fatal_error("failed to restart the program (error " + std::to_string(GetLastError()) + ")");
  }
  // The handles are closed at once because nothing waits on the new process.
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  // _Exit ends the process without running destructors or atexit handlers. The caller has already
  // ended the loop and released the web view environment.
  std::_Exit(0);
}

}  // namespace

// backend.lock() yields an empty pointer once the backend is gone. The handle is built fresh on
// each call.
AppHandle ShellState::app_handle() const { return AppHandle{backend.lock(), builder.states, context}; }

Win32Backend::Win32Backend(ShellOptions options) : state_(std::make_unique<ShellState>()) {
  state_->options = std::move(options);
}

Win32Backend::~Win32Backend() = default;

Result<int> Win32Backend::build_and_run_impl(Builder builder, std::shared_ptr<const AppContext> context) {
  ShellState& state = *state_;
  // Hands the builder, context and a weak pointer to this backend to the shell state before the
  // steps below read state.context.
  take_application(state, std::move(builder), std::move(context), weak_from_this());
  // Records the thread that will run the message loop.
  state.main_thread = GetCurrentThreadId();
  // For the whole run: the web views and the dialogs need the loop's thread in an apartment.
  ComApartment apartment;
  if (!apartment.joined()) {
    return Result<int>::failure("the main thread cannot enter a single-threaded COM apartment (" +
                                std::to_string(static_cast<long>(apartment.result())) + ")");
  }

  auto window = create_message_window(state);
  if (!window) return Result<int>::failure(window.error());
  if (state.options.single_instance) {
    auto link = link_from_arguments(process_arguments(), *state.context);
    ShellState* shell = &state;
    // The callback only posts work with post_task, so hand_over_link and on_handed_link run on the
    // main thread, as ShellOptions documents. handed is captured by value for the posted task.
    InstanceClaim claim = claim_single_instance(*state.context, link, [shell](std::optional<std::string> handed) {
      post_task(*shell, [shell, handed] {
        hand_over_link(shell->app_handle(), shell->deep_links, handed);
        if (shell->options.on_handed_link) shell->options.on_handed_link(handed);
      });
    });
    // A later start ends with 0 whether or not the running instance answered (a line says so).
    if (claim != InstanceClaim::first) return 0;
    // Only the first instance keeps the link it was started with.
    if (link) keep_start_link(state.deep_links, *link);
    remove_left_installers();
  }
  if (state.options.web_views) {
    if (auto runtime = load_webview_runtime(state); !runtime) {
      return Result<int>::failure(report_missing_runtime(runtime.error()));
    }
  }
  // The loop function is passed in. The returned LoopEnd carries the exit code and whether a
  // restart was asked for.
  LoopEnd end = run_application(state, run_message_loop);
  remove_tray_icon();
  // Let go of the shared environment while the apartment is still there.
  state.environment.reset();
  // start_again does not return, so the restart happens only after the tray icon and environment
  // are released.
  if (end.restart) start_again();
  return end.code;
}

bool Win32Backend::post_impl(std::function<void()> task) { return post_task(*state_, std::move(task)); }
bool Win32Backend::on_main_thread_impl() { return state_->on_main_thread(); }

bool Win32Backend::has_window_impl(std::string_view label) {
  // Locked because this may be called from any thread, while the window code changes live_labels
  // under the same mutex.
  std::lock_guard guard(state_->mutex);
  return state_->live_labels.count(std::string(label)) > 0;
}

bool Win32Backend::show_window_impl(const std::string& label) { return show_page_window(*state_, label); }
bool Win32Backend::hide_window_impl(const std::string& label) { return hide_page_window(*state_, label); }
bool Win32Backend::focus_window_impl(const std::string& label) { return focus_page_window(*state_, label); }

void Win32Backend::emit_to_all_pages_impl(const std::string& event, const Json& payload) {
  emit_to_every_page(*state_, event, payload);
}

void Win32Backend::exit_app_impl(int code) {
  // The code is recorded even when no message window exists yet, so it is kept for when the loop
  // ends.
  record_exit(*state_, code);
  if (state_->message_window) end_message_loop(*state_);
}

void Win32Backend::restart_app_impl() {
  record_restart(*state_);
  if (state_->message_window) end_message_loop(*state_);
}

WindowHandle Win32Backend::foreground_window_impl() { return win32::foreground_window(); }
bool Win32Backend::restore_window_impl(WindowHandle window) { return win32::restore_window(window); }
bool Win32Backend::set_foreground_window_impl(WindowHandle window) { return win32::activate_window(window); }
std::optional<std::string> Win32Backend::read_clipboard_text_impl() {
  return win32::read_clipboard_text(state_->message_window);
}
bool Win32Backend::write_clipboard_text_impl(const std::string& text) {
  return win32::write_clipboard_text(state_->message_window, text);
}
bool Win32Backend::is_own_window_impl(WindowHandle window) { return win32::is_own_window(window); }
std::uint64_t Win32Backend::clipboard_change_count_impl() { return win32::clipboard_sequence_number(); }
bool Win32Backend::wait_for_clipboard_change_impl(std::uint64_t since, std::chrono::milliseconds timeout) {
  return win32::wait_for_clipboard_change(since, timeout);
}
Result<Unit> Win32Backend::open_key_injection_impl() { return win32::open_key_injection(); }
bool Win32Backend::inject_key_impl(const Key& key, KeyDirection direction) { return win32::inject_key(key, direction); }
void Win32Backend::wait_for_shortcut_release_impl() { win32::wait_for_shortcut_release(); }

Result<Unit> Win32Backend::register_shortcut_impl(const Shortcut& shortcut) {
  ShellState* state = state_.get();
  // Every plugin that has a shortcut handler receives each event of this shortcut, with a fresh
  // app handle. The shortcut is captured by copy, so it outlives the caller's object.
  auto on_event = [state, shortcut](ShortcutState event) {
    AppHandle app = state->app_handle();
    for (const auto& plugin : state->builder.plugins) {
      if (plugin.shortcut_handler) plugin.shortcut_handler(app, shortcut, event);
    }
  };
  // RegisterHotKey binds to the calling thread's window: register on the main thread.
  return invoke([state, shortcut, on_event] { return register_hotkey(state->message_window, shortcut, on_event); },
                Result<Unit>::failure("the event loop has ended"));
}

Result<Unit> Win32Backend::build_tray_icon_impl(TrayIconSettings settings) {
  return install_tray_icon(std::move(settings), app());
}

WindowHandle Win32Backend::window_handle(const std::string& label) {
  PageWindow* page = find_page_window(*state_, label);
  // Missing windows give 0, as the header states.
  return page ? reinterpret_cast<WindowHandle>(page->window) : 0;
}

AppHandle Win32Backend::app() { return state_->app_handle(); }

std::shared_ptr<Win32Backend> make_win32_backend(ShellOptions options) {
  return std::make_shared<Win32Backend>(std::move(options));
}

}  // namespace wendra::platform::win32

namespace wendra {
// Default ShellOptions: single instance and web views on, with no open_url or on_handed_link
// callbacks.
std::shared_ptr<platform::Backend> make_win32_backend() { return platform::win32::make_win32_backend({}); }
}  // namespace wendra
