#pragma once
// The Windows desktop backend: a Win32 message loop is the main thread; the configured windows
// are plain top-level windows, and the desktop services come from desktop_services.hpp.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend.hpp"

namespace wendra::platform::win32 {

struct ShellState;

// Choices of the shell that the product fixes and tests vary.
struct ShellOptions {
  // Take the single-instance lock and hand links to a running instance.
  bool single_instance = true;
  // Each window hosts a WebView2 view with the page; off: plain windows (probes of the desktop
  // services, which have no web views).
  bool web_views = true;
  // Opens an address with the system's default handler; tests record instead.
  std::function<bool(const std::string& url)> open_url;
  // Called on the main thread with each link (or nullopt: "show main") a later start hands over.
  std::function<void(const std::optional<std::string>& link)> on_handed_link;
};

class Win32Backend : public Backend, public std::enable_shared_from_this<Win32Backend> {
 public:
  explicit Win32Backend(ShellOptions options);
  ~Win32Backend() override;

  // ---- for tests; main thread only ----
  // The window's HWND, 0 when there is no such window.
  WindowHandle window_handle(const std::string& label);
  AppHandle app();

 protected:
  Result<int> build_and_run_impl(Builder builder, std::shared_ptr<const AppContext> context) override;
  bool post_impl(std::function<void()> task) override;
  bool on_main_thread_impl() override;
  bool has_window_impl(std::string_view label) override;
  bool show_window_impl(const std::string& label) override;
  bool hide_window_impl(const std::string& label) override;
  bool focus_window_impl(const std::string& label) override;
  void emit_to_all_pages_impl(const std::string& event, const Json& payload) override;
  void exit_app_impl(int code) override;
  void restart_app_impl() override;
  WindowHandle foreground_window_impl() override;
  bool restore_window_impl(WindowHandle window) override;
  bool set_foreground_window_impl(WindowHandle window) override;
  bool is_own_window_impl(WindowHandle window) override;
  std::optional<std::string> read_clipboard_text_impl() override;
  bool write_clipboard_text_impl(const std::string& text) override;
  std::uint64_t clipboard_change_count_impl() override;
  bool wait_for_clipboard_change_impl(std::uint64_t since, std::chrono::milliseconds timeout) override;
  Result<Unit> open_key_injection_impl() override;
  bool inject_key_impl(const Key& key, KeyDirection direction) override;
  void wait_for_shortcut_release_impl() override;
  Result<Unit> register_shortcut_impl(const Shortcut& shortcut) override;
  Result<Unit> build_tray_icon_impl(TrayIconSettings settings) override;

 private:
  std::unique_ptr<ShellState> state_;
};

std::shared_ptr<Win32Backend> make_win32_backend(ShellOptions options);

}  // namespace wendra::platform::win32

namespace wendra {
// The product's backend.
std::shared_ptr<platform::Backend> make_win32_backend();
}  // namespace wendra
