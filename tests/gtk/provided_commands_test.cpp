// Which granted keys the shell carries out; the rest answer "not supported" (the README lists them).
#include <gtest/gtest.h>

#include <algorithm>

#include "app/access_policy.hpp"
#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

TEST(ProvidedCommands, GrantedKeysWithoutAnImplementationAreExactlyThese) {
  // missing holds the keys in policy.allowed that the shell does not implement, in the iteration
  // order of policy.allowed. Keys that appear only in extra_allowed are not checked.
  auto provided = provided_platform_commands();
  auto policy = wendra::build_page_access_policy();
  std::vector<std::string> missing;
  for (const auto& [key, grants] : policy.allowed) {
    if (std::find(provided.begin(), provided.end(), key) == provided.end()) missing.push_back(key);
  }
  // The expected list must follow the same order as that iteration, since the vectors are compared
  // element by element.
  std::vector<std::string> expected = {"plugin:app|register_listener", "plugin:app|remove_listener"};
  for (const char* name : {"from_bytes", "from_path", "new", "rgba", "size"})
    expected.push_back(std::string("plugin:image|") + name);
  for (const char* name : {"append",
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
                           "text"}) {
    expected.push_back(std::string("plugin:menu|") + name);
  }
  expected.push_back("plugin:opener|reveal_item_in_dir");
  expected.push_back("plugin:resources|close");
  for (const char* name :
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}) {
    expected.push_back(std::string("plugin:tray|") + name);
  }
  expected.push_back("plugin:webview|internal_toggle_devtools");
  // Any key newly implemented, or newly granted without an implementation, changes this list and
  // fails the test.
  EXPECT_EQ(missing, expected);
  // Everything the shell carries out is granted somewhere.
  for (const auto& key : provided) {
    EXPECT_TRUE(policy.allowed.count(key) || policy.extra_allowed.count(key)) << key;
  }
}

}  // namespace wendra::platform::gtk
