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

  Result<int> build_and_run(Builder builder, std::shared_ptr<const AppContext> context) override;
  bool has_window(std::string_view label) override;
  bool show_window(std::string_view label) override;
  bool hide_window(std::string_view label) override;
  bool focus_window(std::string_view label) override;
  bool emit_to_all_pages(std::string_view event, const Json& payload) override;
  bool post_to_main_thread(std::function<void()> task) override;
  void exit_app(int code) override;
  void restart_app() override;
  WindowHandle foreground_window() override;
  bool restore_window(WindowHandle window) override;
  bool set_foreground_window(WindowHandle window) override;
  bool is_own_window(WindowHandle window) override;
  std::optional<std::string> read_clipboard_text() override;
  bool write_clipboard_text(const std::string& text) override;
  std::uint64_t clipboard_change_count() override;
  bool wait_for_clipboard_change(std::uint64_t since, std::chrono::milliseconds timeout) override;
  std::optional<std::string> open_key_injection() override;
  bool inject_key(const Key& key, KeyDirection direction) override;
  void wait_for_shortcut_release() override;
  Result<Unit> register_shortcut(const Shortcut& shortcut) override;
  Result<Unit> build_tray_icon(TrayIconSpec spec) override;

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

 private:
  std::unique_ptr<ShellState> state_;
};

std::shared_ptr<GtkBackend> make_gtk_backend(ShellOptions options = {});

}  // namespace wendra::platform::gtk

namespace wendra {
// The product's backend.
std::shared_ptr<platform::Backend> make_gtk_backend();
}  // namespace wendra
