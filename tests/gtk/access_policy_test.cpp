// The pages' grants: exactly these 91 keys for the three windows, and the main-only pair.
#include <gtest/gtest.h>

#include "app/access_policy.hpp"

namespace wendra {

namespace {
// Kept in byte order of the whole key, because the test compares it with the map's iteration
// order. A new key goes in at its sorted place, and the count 91 in the test changes with it.
// Since '|' sorts after letters, '-' and '_', for example "plugin:app|version" comes before
// "plugin:deep-link|get_current".
const std::vector<std::string> expected_keys = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|shell_version",
    "plugin:app|version",
    "plugin:deep-link|get_current",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|theme",
    "plugin:window|title",
};
}  // namespace

// The keys are collected in iteration order and compared as one vector, so a missing, extra or
// misplaced key all fail the test. Each key must then carry exactly one grant: local, for the
// windows main, preview and status in that order, with no webviews and no scope reference.
TEST(PageAccessPolicy, AllowedTableHoldsExactlyTheNinetyOneKeys) {
  auto policy = build_page_access_policy();
  std::vector<std::string> keys;
  for (const auto& [key, grants] : policy.allowed) keys.push_back(key);
  // Checks the expected list itself first, so a key added to it without updating the count fails
  // here rather than in the comparison.
  ASSERT_EQ(expected_keys.size(), 91u);
  EXPECT_EQ(keys, expected_keys);  // the map's order is the order of the whole key
  for (const auto& [key, grants] : policy.allowed) {
    SCOPED_TRACE(key);
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_TRUE(grants[0].local);
    // Compared as a vector, so the order of the window names matters as well as the names
    // themselves.
    EXPECT_EQ(grants[0].windows, (std::vector<std::string>{"main", "preview", "status"}));
    EXPECT_TRUE(grants[0].webviews.empty());
    EXPECT_FALSE(grants[0].scope_ref.has_value());
  }
}

// Everything else in the policy must be empty or off: no denials, no command scopes, own_rules
// false. It must also have exactly one plugin scope, for the opener.
TEST(PageAccessPolicy, RestOfThePolicy) {
  auto policy = build_page_access_policy();
  EXPECT_TRUE(policy.denied.empty());
  EXPECT_TRUE(policy.command_scopes.empty());
  EXPECT_FALSE(policy.own_rules);
  ASSERT_EQ(policy.plugin_scopes.size(), 1u);
  const auto& urls = policy.plugin_scopes.at("opener");
  // The opener may use only these four URL patterns, in this order, with nothing denied; they
  // match the four schemes that the opener test expects to open.
  EXPECT_EQ(urls.allow, (std::vector<Json>{
                            {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}}));
  EXPECT_TRUE(urls.deny.empty());
}

// extra_allowed must hold exactly these two keys, each with one local grant for main alone.
TEST(PageAccessPolicy, SecondGrantLetsOnlyMainShowAndFocusItself) {
  auto policy = build_page_access_policy();
  ASSERT_EQ(policy.extra_allowed.size(), 2u);
  for (const char* key : {"plugin:window|show", "plugin:window|set_focus"}) {
    SCOPED_TRACE(key);
    ASSERT_EQ(policy.extra_allowed.at(key).size(), 1u);
    EXPECT_TRUE(policy.extra_allowed.at(key)[0].local);
    EXPECT_EQ(policy.extra_allowed.at(key)[0].windows, std::vector<std::string>{"main"});
    // Neither key may also be in the general table, because a grant there would give show and
    // focus to preview and status too.
    EXPECT_EQ(policy.allowed.count(key), 0u);
  }
}

}  // namespace wendra
