// The GTK backend: the main loop, window requests and events from any thread, exit and
// restart, and the desktop services.
#include "platform/gtk/backend.hpp"

#include <gdk/gdkx.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/deep_links.hpp"
#include "platform/gtk/desktop_services.hpp"
#include "platform/gtk/shell_state.hpp"
#include "platform/page/shell_run.hpp"
#include "platform/state.hpp"
#include "platform/threads.hpp"

namespace wendra::platform::gtk {

std::vector<std::string> process_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t at = 0; at < all.size();) {
    std::size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

namespace {

// The program file as it is on disk now: after an update replaced it, /proc/self/exe still
// names the old, deleted file, so the restart runs the path it was started from.
std::string program_path() {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "/proc/self/exe";
  std::string path(buffer, static_cast<std::size_t>(length));
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
    path.erase(path.size() - deleted.size());
  }
  return path;
}

[[noreturn]] void exec_again() {
  std::vector<std::string> args = process_arguments();
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  execv(program_path().c_str(), argv.data());
  execv("/proc/self/exe", argv.data());
  fatal_error(std::string("failed to restart the program: ") + std::strerror(errno));
}

}  // namespace

AppHandle ShellState::app_handle() const { return AppHandle{backend.lock(), builder.states, context}; }

GtkBackend::GtkBackend(ShellOptions options) : state_(std::make_unique<ShellState>()) {
  state_->options = std::move(options);
}

GtkBackend::~GtkBackend() {
  // The state's GTK and WebKit objects are let go on the main thread only; when a worker drops
  // the last reference, the process is ending and the state stays as it is.
  if (state_->main_thread != std::thread::id{} && !state_->on_main_thread()) (void)state_.release();
}

Result<int> GtkBackend::build_and_run_impl(Builder builder, std::shared_ptr<const AppContext> context) {
  ShellState& state = *state_;
  take_application(state, std::move(builder), std::move(context), weak_from_this());
  state.main_thread = std::this_thread::get_id();

  // The views are never accelerated, so WebKit's DMA-BUF frame path only costs start-up time
  // and memory; a value the user set is kept.
  if (!state.options.hardware_acceleration) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) {
    return Result<int>::failure("no display could be opened (is DISPLAY set? without a desktop, run it under Xvfb)");
  }
  if (state.options.single_instance) {
    auto link = link_from_arguments(process_arguments(), *state.context);
    auto claim = claim_single_instance(*state.context, link, [&state](std::optional<std::string> handed) {
      hand_over_link(state.app_handle(), state.deep_links, handed);
    });
    if (claim == InstanceClaim::handed_over) return 0;
    if (claim == InstanceClaim::unanswered) return 1;
    if (link) keep_start_link(state.deep_links, *link);
  }
  state.web_context = make_web_context(state);
  state.loop.reset(g_main_loop_new(nullptr, FALSE));
  LoopEnd end = run_application(state, [&state] { g_main_loop_run(state.loop.get()); });
  if (end.restart) exec_again();
  return end.code;
}

bool GtkBackend::post_impl(std::function<void()> task) { return post_task(*state_, std::move(task)); }
bool GtkBackend::on_main_thread_impl() { return state_->on_main_thread(); }

bool GtkBackend::has_window_impl(std::string_view label) {
  std::lock_guard guard(state_->mutex);
  return state_->live_labels.count(std::string(label)) > 0;
}

bool GtkBackend::show_window_impl(const std::string& label) { return show_page_window(*state_, label); }
bool GtkBackend::hide_window_impl(const std::string& label) { return hide_page_window(*state_, label); }
bool GtkBackend::focus_window_impl(const std::string& label) { return focus_page_window(*state_, label); }

void GtkBackend::emit_to_all_pages_impl(const std::string& event, const Json& payload) {
  emit_to_every_page(*state_, event, payload);
}

void GtkBackend::exit_app_impl(int code) {
  record_exit(*state_, code);
  if (state_->loop) g_main_loop_quit(state_->loop.get());
}

void GtkBackend::restart_app_impl() {
  record_restart(*state_);
  if (state_->loop) g_main_loop_quit(state_->loop.get());
}

WindowHandle GtkBackend::foreground_window_impl() { return gtk::foreground_window(); }
bool GtkBackend::restore_window_impl(WindowHandle window) { return gtk::restore_window(window); }
bool GtkBackend::set_foreground_window_impl(WindowHandle window) { return gtk::activate_window(window); }

// Any of our top-levels (page windows, the tray's menus) by its X id.
bool GtkBackend::is_own_window_impl(WindowHandle window) {
  return invoke(
      [window] {
        GList* top_levels = gtk_window_list_toplevels();
        bool own = false;
        for (GList* item = top_levels; item && !own; item = item->next) {
          GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(item->data));
          own = gdk && GDK_IS_X11_WINDOW(gdk) && static_cast<WindowHandle>(gdk_x11_window_get_xid(gdk)) == window;
        }
        g_list_free(top_levels);
        return own;
      },
      false, std::chrono::seconds(1));
}

// The clipboard belongs to the main thread: the hand-off waits for it, and a write it has not
// taken in time is given up for good.
std::optional<std::string> GtkBackend::read_clipboard_text_impl() {
  return invoke([] { return gtk::read_clipboard_text(); }, std::nullopt, clipboard_main_thread_wait);
}

bool GtkBackend::write_clipboard_text_impl(const std::string& text) {
  if (invoke([text] { return gtk::write_clipboard_text(text); }, false, clipboard_main_thread_wait)) return true;
  print_line("Clipboard write given up: the main loop did not take it in time; the clipboard is unchanged");
  return false;
}

std::uint64_t GtkBackend::clipboard_change_count_impl() { return gtk::clipboard_change_count(); }
bool GtkBackend::wait_for_clipboard_change_impl(std::uint64_t since, std::chrono::milliseconds timeout) {
  return gtk::wait_for_clipboard_change(since, timeout);
}
Result<Unit> GtkBackend::open_key_injection_impl() { return gtk::open_key_injection(); }
bool GtkBackend::inject_key_impl(const Key& key, KeyDirection direction) { return gtk::inject_key(key, direction); }
void GtkBackend::wait_for_shortcut_release_impl() { gtk::wait_for_hotkey_release(); }

Result<Unit> GtkBackend::register_shortcut_impl(const Shortcut& shortcut) {
  ShellState* state = state_.get();
  return grab_hotkey(shortcut, [state, shortcut](ShortcutState event) {
    AppHandle app = state->app_handle();
    for (const auto& plugin : state->builder.plugins) {
      if (plugin.shortcut_handler) plugin.shortcut_handler(app, shortcut, event);
    }
  });
}

Result<Unit> GtkBackend::build_tray_icon_impl(TrayIconSettings settings) {
  return install_tray_icon(std::move(settings), app());
}

AppHandle GtkBackend::app() { return state_->app_handle(); }

void GtkBackend::evaluate_in_page(const std::string& label, const std::string& script,
                                  std::function<void(bool, const std::string&)> done) {
  auto* page = find_page_window(*state_, label);
  if (!page || !page->view) return done(false, "no window " + label);
  std::string body = "return JSON.stringify((await (async () => {" + script + "\n})()) ?? null);";
  auto* callback = new std::function<void(bool, const std::string&)>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      page->view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(bool, const std::string&)>> finish(
            static_cast<std::function<void(bool, const std::string&)>*>(data));
        GError* error = nullptr;
        auto value = GObjectPtr<JSCValue>::adopt(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error));
        if (!value) {
          std::string text = error ? error->message : "script failed";
          g_clear_error(&error);
          (*finish)(false, text);
          return;
        }
        gchar* json = jsc_value_to_string(value.get());
        std::string text = json ? json : "null";
        g_free(json);
        (*finish)(true, text);
      },
      callback);
}

void GtkBackend::load_url(const std::string& label, const std::string& url) {
  if (auto* page = find_page_window(*state_, label); page && page->view)
    webkit_web_view_load_uri(page->view, url.c_str());
}

void GtkBackend::close_window(const std::string& label) {
  if (auto* page = find_page_window(*state_, label); page && page->window) gtk_window_close(GTK_WINDOW(page->window));
}

void GtkBackend::terminate_web_process(const std::string& label) {
  if (auto* page = find_page_window(*state_, label); page && page->view)
    webkit_web_view_terminate_web_process(page->view);
}

unsigned long GtkBackend::x11_window(const std::string& label) {
  auto* page = find_page_window(*state_, label);
  if (!page || !page->window) return 0;
  GdkWindow* gdk = gtk_widget_get_window(page->window);
  return gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_window_get_xid(gdk) : 0;
}

std::shared_ptr<GtkBackend> make_gtk_backend(ShellOptions options) {
  return std::make_shared<GtkBackend>(std::move(options));
}

}  // namespace wendra::platform::gtk

namespace wendra {

std::shared_ptr<platform::Backend> make_gtk_backend() {
  platform::gtk::ShellOptions options;
#ifdef WENDRA_TEST_AUTOMATION
  // Test builds only: WebDriver's "--automation" lets it drive the views.
  for (const auto& arg : platform::gtk::process_arguments()) {
    if (arg == "--automation") options.automation = true;
  }
#endif
  return platform::gtk::make_gtk_backend(std::move(options));
}

}  // namespace wendra
