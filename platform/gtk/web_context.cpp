// The one web context of the shell: a persistent data manager (so the page's local storage is
// the same at every start), the asset scheme, and WebDriver automation in test builds.
#include <glib/gstdio.h>

#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

namespace {

std::string join_path(const char* base, const std::string& name) {
  gchar* joined = g_build_filename(base, name.c_str(), nullptr);
  std::string path(joined);
  g_free(joined);
  return path;
}

#ifdef WENDRA_TEST_AUTOMATION
GtkWidget* automation_view(WebKitAutomationSession*, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  auto* page = find_page_window(state, "main");
  return page ? GTK_WIDGET(page->view) : nullptr;
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, state.context->identity.product_name.c_str());
  const auto& version = state.context->package.version;
  webkit_application_info_set_version(info, version.major, version.minor, version.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  state.connections.push_back(SignalConnection::connect(session, "create-web-view", G_CALLBACK(automation_view), data));
}
#endif

}  // namespace

std::string default_data_directory(const AppContext& context) {
  return join_path(g_get_user_data_dir(), context.identity.identifier);
}

GObjectPtr<WebKitWebContext> make_web_context(ShellState& state) {
  std::string data = state.options.data_directory.empty() ? default_data_directory(*state.context)
                                                          : state.options.data_directory;
  std::string cache = state.options.data_directory.empty()
                          ? join_path(g_get_user_cache_dir(), state.context->identity.identifier)
                          : join_path(data.c_str(), "cache");
  g_mkdir_with_parents(data.c_str(), 0700);
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  // WebKit's cache model and memory-pressure settings stay at their defaults: for our one local page
  // the document-viewer model and low memory limits with a fast poll (for the web and the network
  // processes) left the three windows' memory as it was, or raised it (bench/shell_bench).
  auto web_context =
      GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  register_asset_scheme(state, web_context.get());
#ifdef WENDRA_TEST_AUTOMATION
  if (state.options.automation) {
    webkit_web_context_set_automation_allowed(web_context.get(), TRUE);
    state.connections.push_back(
        SignalConnection::connect(web_context.get(), "automation-started", G_CALLBACK(automation_started), &state));
  }
#endif
  return web_context;
}

}  // namespace wendra::platform::gtk
