/*
 * Runs the GTK shell as a child process in the mode given by its arguments and reports through
 * stdout and the exit code. Every mode acts once main's page has loaded, inside on_page_loaded,
 * which reaches the backend through a weak pointer set right after the backend is made.
 * "close-main" closes main and prints what is left of its view and content manager, then exits
 * with 7. "deep-link" runs as a single instance, listens for new links, writes the flag file, and
 * prints the links passed to the own command "links_seen". "write-and-restart" stores the value in
 * localStorage and restarts, and the restarted run, like any other mode, reads the value back and
 * prints it.
 */
#include "tests/gtk/shell_child.hpp"

#include <cstdio>
#include <cstdlib>

#include <gdk/gdkx.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <thread>
#include <utility>

#include "app/configuration.hpp"
#include "app/embedded_assets.hpp"
#include "platform/gtk/backend.hpp"
#include "platform/shell.hpp"

namespace wendra::shell_test {

namespace {

// Weak references on main's view and its content manager: null once each is finalized.
struct MainObjects {
  gpointer view = nullptr;
  gpointer content = nullptr;
};

// Left to the end of the process: the weak references write into it whenever the objects go.
MainObjects* watch_main_objects(platform::gtk::GtkBackend& backend) {
  // Never freed, because the weak pointers may write into it after this function returns.
  auto* watched = new MainObjects;
  // Finds the top level whose X11 id matches main's window. The loop stops at the first match.
  unsigned long xid = backend.x11_window("main");
  GList* top_levels = gtk_window_list_toplevels();
  for (GList* item = top_levels; item && !watched->view; item = item->next) {
    GtkWidget* window = GTK_WIDGET(item->data);
    GdkWindow* gdk = gtk_widget_get_window(window);
    // Skips windows that are not bins, not realized yet, or not on X11.
    if (!GTK_IS_BIN(window) || !gdk || !GDK_IS_X11_WINDOW(gdk) || gdk_x11_window_get_xid(gdk) != xid) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    if (!child || !WEBKIT_IS_WEB_VIEW(child)) continue;
    watched->view = child;
    watched->content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(child));
    // GObject sets each field to null when its object is finalized, which report_left_of_main
    // reads.
    g_object_add_weak_pointer(G_OBJECT(watched->view), &watched->view);
    g_object_add_weak_pointer(G_OBJECT(watched->content), &watched->content);
  }
  g_list_free(top_levels);
  return watched;
}

// What is left of main's objects, looked at again for a while (up to 2 s) in case WebKit lets
// the view go a little later; then the process ends with exit code 7.
struct LeftOfMain {
  platform::gtk::GtkBackend* backend;
  MainObjects* watched;
  // 100 rounds on the 20 ms timer come to about 2 s.
  int rounds_left = 100;
};

gboolean report_left_of_main(gpointer data) {
  auto* left = static_cast<LeftOfMain*>(data);
  // Keeps polling while either object is still alive and rounds remain. When both are released, or
  // time runs out, it prints and exits.
  if ((left->watched->view || left->watched->content) && left->rounds_left-- > 0) return G_SOURCE_CONTINUE;
  std::printf("main's view released: %d, content manager released: %d\n", left->watched->view == nullptr,
              left->watched->content == nullptr);
  std::fflush(stdout);
  left->backend->exit_app(7);
  return G_SOURCE_REMOVE;
}

void close_main_and_report(platform::gtk::GtkBackend& backend) {
  MainObjects* watched = watch_main_objects(backend);
  // Prints 1 only when both the view and its content manager were found.
  std::printf("watching main: %d\n", watched->view != nullptr && watched->content != nullptr);
  backend.close_window("main");
  // The close runs through the window's delete and destroy handlers on this loop.
  backend.post([&backend, watched] {
    std::printf("has main: %d, show main: %d, has status: %d\n", backend.has_window("main"),
                backend.show_window("main"), backend.has_window("status"));
    std::fflush(stdout);
    // Events still go out (from this thread and from another), and requests on main find nothing.
    bool emitted = backend.emit_to_all_pages("after-close", Json{{"n", 1}});
    // Emits from another thread as well and joins it before going on.
    std::thread([&backend] { backend.emit_to_all_pages("after-close", Json{{"n", 2}}); }).join();
    backend.load_url("main", "about:blank");
    backend.terminate_web_process("main");
    std::printf("emitted after close: %d, hide main: %d, focus main: %d\n", emitted, backend.hide_window("main"),
                backend.focus_window("main"));
    // The LeftOfMain object is never freed: the process ends from inside its callback.
    g_timeout_add(20, report_left_of_main, new LeftOfMain{&backend, watched});
  });
}

// The page passes what it receives to the own command "links_seen".
bool print_seen_links(platform::CommandCall& call) {
  // Returns false for any other command, so those are not handled here.
  if (call.name != "links_seen") return false;
  std::printf("links: %s, current before: %s\n", call.args.value("urls", Json()).dump().c_str(),
              call.args.value("current", Json()).dump().c_str());
  std::fflush(stdout);
  // The page's call is resolved before the process exits.
  call.reply.resolve(nullptr);
  platform::exit_app(call.app, 0);
  return true;
}

void listen_for_links(platform::gtk::GtkBackend& backend, const std::string& flag_file) {
  // Reads the current link before subscribing, and returns it.
  backend.evaluate_in_page(
      "main",
      "const current = await window.__WENDRA__.invoke('plugin:deep-link|get_current', {});"
      "await window.__WENDRA__.listen('deep-link://new-url', (urls) => window.__WENDRA__.invoke('links_seen', "
      "{urls, current})); return current;",
      [flag_file](bool ok, const std::string&) {
        std::printf("listening (%s)\n", ok ? "ok" : "failed");
        std::fflush(stdout);
        // The flag file is written even when the script failed. A parent checks only that the file
        // exists.
        g_file_set_contents(flag_file.c_str(), "listening", -1, nullptr);
      });
}

}  // namespace

int run_shell_child(const std::string& mode, const std::string& value) {
  // Set in this process just before restart_app, so only the restarted run sees it.
  bool restarted = std::getenv("SHELL_TEST_RESTARTED") != nullptr;
  platform::gtk::ShellOptions options;
  // Only the deep-link mode runs as a single instance, so a second start can hand its link over.
  options.single_instance = mode == "deep-link";
  std::weak_ptr<platform::gtk::GtkBackend> weak;
  // Fires for every loaded page. weak is captured by reference and filled in at 749, before
  // build_and_run, so lock() succeeds once pages load.
  options.on_page_loaded = [&weak, mode, value, restarted](const std::string& label) {
    auto backend = weak.lock();
    if (label != "main" || !backend) return;
    if (mode == "close-main") return close_main_and_report(*backend);
    if (mode == "deep-link") return listen_for_links(*backend, value);
    std::string script;
    // Writes only on the first run. The restarted run, and any other mode, reads instead.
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
        // Set before restarting so the new run reads the value instead of writing it again.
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
  auto context = std::make_shared<const platform::AppContext>(
      build_app_context(embedded_asset_table(), embedded_script_digests(), {}));
  platform::Builder builder = platform::make_builder();
  platform::set_command_handler(builder, print_seen_links);
  auto outcome = backend->build_and_run(std::move(builder), context);
  std::fflush(stdout);
  // _Exit ends the process at once, skipping static destructors and atexit handlers. An empty
  // outcome exits with 1.
  std::_Exit(outcome ? outcome.value() : 1);
}

}  // namespace wendra::shell_test
