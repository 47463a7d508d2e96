#include "platform/backend.hpp"

#include <chrono>
#include <string>
#include <thread>

#include "platform/console.hpp"
#include "platform/detached_thread.hpp"
#include "platform/threads.hpp"

namespace wendra::platform {

Result<int> Backend::build_and_run(Builder builder, std::shared_ptr<const AppContext> context) {
  end_process_on_terminate();
  return build_and_run_impl(std::move(builder), std::move(context));
}

bool Backend::post(std::function<void()> task) { return post_impl(std::move(task)); }
bool Backend::on_main_thread() { return on_main_thread_impl(); }

bool Backend::run_on_main_thread(std::function<void()> task) {
  if (on_main_thread()) {
    task();
    return true;
  }
  return post(std::move(task));
}

// The main thread answers whether the window exists; from another thread the request is queued
// when the window exists now, and what it finds when it runs is nobody's to hear (a window
// closed in between is simply not found).
bool Backend::window_request(std::string_view label, bool (Backend::*request)(const std::string&)) {
  std::string name(label);
  if (on_main_thread()) return (this->*request)(name);
  if (!has_window_impl(name)) return false;
  return post([this, name, request] { (this->*request)(name); });
}

bool Backend::has_window(std::string_view label) { return has_window_impl(label); }
bool Backend::show_window(std::string_view label) { return window_request(label, &Backend::show_window_impl); }
bool Backend::hide_window(std::string_view label) { return window_request(label, &Backend::hide_window_impl); }
bool Backend::focus_window(std::string_view label) { return window_request(label, &Backend::focus_window_impl); }

bool Backend::emit_to_all_pages(std::string_view event, const Json& payload) {
  return run_on_main_thread([this, name = std::string(event), payload] { emit_to_all_pages_impl(name, payload); });
}

void Backend::exit_app(int code) { exit_app_impl(code); }
void Backend::restart_app() { restart_app_impl(); }

WindowHandle Backend::foreground_window() { return foreground_window_impl(); }
bool Backend::restore_window(WindowHandle window) { return restore_window_impl(window); }
bool Backend::set_foreground_window(WindowHandle window) { return set_foreground_window_impl(window); }
bool Backend::is_own_window(WindowHandle window) { return window != 0 && is_own_window_impl(window); }

std::optional<std::string> Backend::read_clipboard_text() { return read_clipboard_text_impl(); }
bool Backend::write_clipboard_text(const std::string& text) { return write_clipboard_text_impl(text); }
std::uint64_t Backend::clipboard_change_count() { return clipboard_change_count_impl(); }
bool Backend::wait_for_clipboard_change(std::uint64_t since, std::chrono::milliseconds timeout) {
  return wait_for_clipboard_change_impl(since, timeout);
}

Result<Unit> Backend::open_key_injection() { return open_key_injection_impl(); }
bool Backend::inject_key(const Key& key, KeyDirection direction) { return inject_key_impl(key, direction); }
void Backend::wait_for_shortcut_release() { wait_for_shortcut_release_impl(); }

// The hot key and the tray icon belong to the main thread's toolkit objects (a Win32 hot key to
// the registering thread's window, the X grab and the status icon to GDK's connection).
Result<Unit> Backend::register_shortcut(const Shortcut& shortcut) {
  assert_main_thread(*this, "register_shortcut");
  return register_shortcut_impl(shortcut);
}
Result<Unit> Backend::build_tray_icon(TrayIconSettings settings) {
  assert_main_thread(*this, "build_tray_icon");
  return build_tray_icon_impl(std::move(settings));
}

void Backend::spawn_worker(std::function<void()> work) { spawn_worker_impl(std::move(work)); }
void Backend::spawn_task(std::function<void()> task) { spawn_task_impl(std::move(task)); }
void Backend::print_line(std::string_view line) { print_line_impl(line); }
void Backend::sleep_ms(unsigned milliseconds) { sleep_ms_impl(milliseconds); }

void Backend::spawn_worker_impl(std::function<void()> work) {
  if (!start_detached_thread([work = std::move(work)] { run_or_end_process("a worker thread", work); }))
    fatal_error("failed to spawn thread");
}

void Backend::spawn_task_impl(std::function<void()> task) {
  spawn_worker_impl([task = std::move(task)] { run_or_end_process("the update task", task); });
}

void Backend::print_line_impl(std::string_view line) { write_stdout_line(line); }

void Backend::sleep_ms_impl(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace wendra::platform
