/*
 * Builds the pages' command permissions from a fixed table of module names and their command
 * names. build_page_access_policy turns each pair into one allowed key, granted to local pages of
 * the main, preview and status windows. It then gives the opener plug-in a URL scope, and grants
 * two window commands to the main window alone.
 */
#include "app/access_policy.hpp"

#include <utility>
#include <vector>

namespace wendra {

namespace {

// The default permission sets of the shell's modules and of the opener and deep-link plug-ins.
const std::vector<std::pair<const char*, std::vector<const char*>>> granted_commands = {
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"window",
     {"available_monitors",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "theme",
      "title"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version", "version"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"resources", {"close"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu", "set_show_menu_on_left_click",
      "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"deep-link", {"get_current"}},
};

}  // namespace

platform::PageAccessPolicy build_page_access_policy() {
  platform::CommandGrant grant;
  grant.local = true;
  grant.windows = {"main", "preview", "status"};

  platform::PageAccessPolicy policy;
  for (const auto& [module, commands] : granted_commands) {
    for (const char* command : commands) {
      // The key is plugin:module|command, so "window" with "title" gives "plugin:window|title".
      // Because the module is part of the key, names shared across modules, such as "new" under
      // image, menu and tray, stay separate entries. Each key holds exactly one grant.
      policy.allowed["plugin:" + std::string(module) + "|" + command] = {grant};
    }
  }
  platform::PluginScope urls;
  // Each pattern becomes one allow entry, an object with a single url field. The opener's scope is
  // built from these four scheme patterns and nothing else.
  for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    urls.allow.push_back(Json{{"url", pattern}});
  }
  policy.plugin_scopes["opener"] = urls;

  // The browser sign-in hand-back asks the main window to show itself and take the focus.
  platform::CommandGrant main_only;
  main_only.local = true;
  main_only.windows = {"main"};
  // Neither show nor set_focus is in the table above. They go into extra_allowed with a grant
  // naming only the main window, so the preview and status pages are not granted them here.
  for (const char* key : {"plugin:window|show", "plugin:window|set_focus"}) policy.extra_allowed[key] = {main_only};
  policy.own_rules = false;
  return policy;
}

}  // namespace wendra
