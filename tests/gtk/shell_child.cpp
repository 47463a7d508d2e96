#include "tests/gtk/shell_child.hpp"

#include <cstdio>
#include <cstdlib>

#include <glib.h>

#include "app/app_context.hpp"
#include "app/embedded_assets.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "platform/shell.hpp"

namespace wendra::shell_test {

namespace {

void close_main_and_report(platform::gtk::GtkBackend& backend) {
  backend.close_window("main");
  // The close runs through the window's delete and destroy handlers on this loop.
  backend.post([&backend] {
    std::printf("has main: %d, show main: %d, has status: %d\n", backend.has_window("main"),
                backend.show_window("main"), backend.has_window("status"));
    std::fflush(stdout);
    backend.exit_app(7);
  });
}

// The page passes what it receives to the own command "links_seen".
bool print_seen_links(platform::CommandCall& call) {
  if (call.name != "links_seen") return false;
  std::printf("links: %s, current before: %s\n", call.args.value("urls", Json()).dump().c_str(),
              call.args.value("current", Json()).dump().c_str());
  std::fflush(stdout);
  call.reply.resolve(nullptr);
  platform::exit_app(call.app, 0);
  return true;
}

void listen_for_links(platform::gtk::GtkBackend& backend, const std::string& flag_file) {
  backend.evaluate_in_page(
      "main",
      "const current = await window.__WENDRA__.invoke('plugin:deep-link|get_current', {});"
      "await window.__WENDRA__.listen('deep-link://new-url', (urls) => window.__WENDRA__.invoke('links_seen', "
      "{urls, current})); return current;",
      [flag_file](bool ok, const std::string&) {
        std::printf("listening (%s)\n", ok ? "ok" : "failed");
        std::fflush(stdout);
        g_file_set_contents(flag_file.c_str(), "listening", -1, nullptr);
      });
}

}  // namespace

int run_shell_child(const std::string& mode, const std::string& value) {
  bool restarted = std::getenv("SHELL_TEST_RESTARTED") != nullptr;
  platform::gtk::ShellOptions options;
  options.single_instance = mode == "deep-link";
  std::weak_ptr<platform::gtk::GtkBackend> weak;
  options.on_page_loaded = [&weak, mode, value, restarted](const std::string& label) {
    auto backend = weak.lock();
    if (label != "main" || !backend) return;
    if (mode == "close-main") return close_main_and_report(*backend);
    if (mode == "deep-link") return listen_for_links(*backend, value);
    std::string script;
    bool write = mode == "write-and-restart" && !restarted;
    if (write) {
      script = "localStorage.setItem('shell-test', " + Json(value).dump() + "); return 'written';";
    } else {
      script = "return localStorage.getItem('shell-test');";
    }
    backend->evaluate_in_page("main", script, [backend, write](bool ok, const std::string& text) {
      if (!ok) {
        std::printf("script failed: %s\n", text.c_str());
        backend->exit_app(1);
      } else if (write) {
        setenv("SHELL_TEST_RESTARTED", "1", 1);
        backend->restart_app();
      } else {
        std::printf("stored: %s\n", text.c_str());
        backend->exit_app(0);
      }
    });
  };
  auto backend = platform::gtk::make_gtk_backend(options);
  weak = backend;
  platform::install_backend(backend);
  auto context = std::make_shared<const platform::AppContext>(
      build_app_context(embedded_asset_table(), embedded_script_digests(), {}));
  platform::Builder builder = platform::make_builder();
  platform::set_command_handler(builder, print_seen_links);
  auto outcome = backend->build_and_run(std::move(builder), context);
  std::fflush(stdout);
  std::_Exit(outcome ? outcome.value() : 1);
}

}  // namespace wendra::shell_test
