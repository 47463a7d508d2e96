#pragma once
// The Linux desktop backend: the GTK main loop is the main thread, each configured window holds
// one WebKitGTK web view showing the embedded page, and the desktop services come from
// desktop_services.hpp.
#include <functional>
#include <memory>
#include <string>

#include "platform/backend.hpp"
#include "platform/json.hpp"

namespace wendra::platform::gtk {

struct ShellState;

// Choices of the shell that the product fixes and tests and benchmarks vary.
struct ShellOptions {
  // Where the web views keep their data; empty: <user data dir>/<identifier>.
  std::string data_directory;
  // The views share one web process.
  bool related_views = true;
  // false: hardware acceleration policy "never"; true: WebKit's default policy.
  bool hardware_acceleration = false;
  // Take the single-instance lock and hand links to a running instance.
  bool single_instance = true;
  // Allow WebDriver to drive the views (only honoured in test-automation builds).
  bool automation = false;
  // Opens an address with the desktop's default handler; tests record instead.
  std::function<bool(const std::string& url)> open_url;
  // Called on the main thread when a window's page has finished loading.
  std::function<void(const std::string& label)> on_page_loaded;
};

class GtkBackend : public Backend, public std::enable_shared_from_this<GtkBackend> {
 public:
  explicit GtkBackend(ShellOptions options);
  ~GtkBackend() override;

  // ---- for tests and benchmarks; main thread only ----
  // Runs `script` as an async function body in the window's page (it may `await`; its return
  // value, made JSON, is handed to `done`, or an error text).
  void evaluate_in_page(const std::string& label, const std::string& script,
                        std::function<void(bool ok, const std::string& json_or_error)> done);
  // Loads another address into the window's view.
  void load_url(const std::string& label, const std::string& url);
  // Asks the window to close, as its close button does.
  void close_window(const std::string& label);
  // Ends the window's web process abnormally.
  void terminate_web_process(const std::string& label);
  // The window's X11 id, 0 when it has none (yet).
  unsigned long x11_window(const std::string& label);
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

std::shared_ptr<GtkBackend> make_gtk_backend(ShellOptions options = {});

}  // namespace wendra::platform::gtk

namespace wendra {
// The product's backend.
std::shared_ptr<platform::Backend> make_gtk_backend();
}  // namespace wendra
