// The shell's check of a page's platform command and of the opener's addresses.
#include <gtest/gtest.h>

#include "app/access_policy.hpp"
#include "platform/page/access_check.hpp"

namespace wendra::platform {

TEST(AccessCheck, LocalPagesOnly) {
  struct Case {
    const char* address;
    bool local;
  };
  for (const Case& test :
       {Case{"wendra-app://localhost/index.html", true}, Case{"wendra-app://localhost", true},
        Case{"wendra-app://localhost/?x#y", true}, Case{"wendra-app://localhost.evil.com/", false},
        Case{"wendra-app://localhost@evil.com/", false}, Case{"wendra-app://other/", false},
        Case{"http://localhost/index.html", false}, Case{"https://wendra-app://localhost/", false}, Case{"", false}}) {
    EXPECT_EQ(is_local_page(test.address), test.local) << test.address;
  }
}

// Each row checks one command key from one window label at one page address. Title is allowed for
// status, preview and main; show and set_focus only for main. Preview may toggle maximize but not
// start dragging. Non-local addresses and the clipboard, shortcut and updater commands are
// refused.
TEST(AccessCheck, PlatformCommandByKeyWindowAndOrigin) {
  auto policy = wendra::build_page_access_policy();
  const std::string local = "wendra-app://localhost/index.html";
  struct Case {
    const char* key;
    const char* window;
    std::string address;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:window|title", "status", local, true},
      {"plugin:window|title", "preview", local, true},
      {"plugin:window|show", "status", local, false},
      {"plugin:window|show", "main", local, true},
      {"plugin:window|set_focus", "main", local, true},
      {"plugin:window|set_focus", "preview", local, false},
      {"plugin:window|title", "other", local, false},
      {"plugin:window|title", "main", "https://example.com/", false},
      {"plugin:window|show", "main", "http://127.0.0.1:3000/", false},
      {"plugin:clipboard-manager|read_text", "main", local, false},
      {"plugin:global-shortcut|register", "main", local, false},
      {"plugin:updater|check", "main", local, false},
      {"plugin:window|start_dragging", "preview", local, false},
      {"plugin:window|internal_toggle_maximize", "preview", local, true},
  };
  for (const auto& test : cases) {
    auto checked = check_platform_command(policy, test.key, test.window, test.address);
    EXPECT_EQ(checked.ok(), test.allowed) << test.key << " " << test.window << " " << test.address;
    if (!checked) {
      EXPECT_NE(checked.error().find("not allowed"), std::string::npos) << checked.error();
    }
  }
}

// Show and set_focus from main pass only when the label argument is absent, exactly "main", or not
// a string. Matching is case sensitive, so "Main" is refused.
TEST(AccessCheck, MainShowsAndFocusesItselfOnly) {
  auto policy = wendra::build_page_access_policy();
  const std::string local = "wendra-app://localhost/index.html";
  struct Case {
    Json args;
    bool allowed;
  };
  const Case cases[] = {
      {Json::object(), true},         {{{"label", "main"}}, true},
      {{{"label", "status"}}, false}, {{{"label", "preview"}}, false},
      {{{"label", "Main"}}, false},   {{{"label", 7}}, true},  // not a label: the command is about the caller
  };
  for (const char* key : {"plugin:window|show", "plugin:window|set_focus"}) {
    for (const auto& test : cases) {
      auto checked = check_platform_command(policy, key, "main", local, test.args);
      EXPECT_EQ(checked.ok(), test.allowed) << key << " " << test.args;
      if (!checked) {
        EXPECT_NE(checked.error().find("not allowed"), std::string::npos) << checked.error();
      }
    }
  }
  // Grants of the default sets still reach other windows' queries.
  EXPECT_TRUE(check_platform_command(policy, "plugin:window|title", "main", local, {{"label", "status"}}).ok());
  // A string label names the target; a null label falls back to the calling window.
  EXPECT_EQ(window_command_target("main", {{"label", "status"}}), "status");
  EXPECT_EQ(window_command_target("main", {{"label", nullptr}}), "main");
}

TEST(AccessCheck, DeniedTableWinsOverAGrant) {
  auto policy = wendra::build_page_access_policy();
  // This denial covers only the status window, so main keeps its grant for the same command.
  policy.denied["plugin:window|title"] = {CommandGrant{.windows = {"status"}}};
  EXPECT_FALSE(check_platform_command(policy, "plugin:window|title", "status", "wendra-app://localhost/").ok());
  EXPECT_TRUE(check_platform_command(policy, "plugin:window|title", "main", "wendra-app://localhost/").ok());
}

TEST(AccessCheck, OpenerScope) {
  auto policy = wendra::build_page_access_policy();
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const Case& test : {Case{"https://example.com/desktop-auth", true}, Case{"https://", true},
                           Case{"http://a/b/c?d", true}, Case{"mailto:a@b.c", true}, Case{"tel:+55", true},
                           Case{"https:example.com", false}, Case{"file:///etc/passwd", false}, Case{"ftp://x", false},
                           Case{" https://x", false}, Case{"javascript:1", false}, Case{"", false}}) {
    auto checked = check_opener_url(policy, test.url);
    EXPECT_EQ(checked.ok(), test.allowed) << test.url;
    if (!checked) {
      EXPECT_EQ(checked.error(), "Not allowed to open url " + std::string(test.url));
    }
  }
}

// A star matches any run of characters, including none and including slashes. Literal parts must
// cover the whole text, so "main" does not match "mainx".
TEST(AccessCheck, PatternStarMatchesAnyRun) {
  EXPECT_TRUE(matches_pattern("a*c", "abbbc"));
  EXPECT_TRUE(matches_pattern("a*c", "ac"));
  EXPECT_TRUE(matches_pattern("*", ""));
  EXPECT_TRUE(matches_pattern("a*b*c", "a/x/b/y/c"));
  EXPECT_FALSE(matches_pattern("a*c", "abcd"));
  EXPECT_FALSE(matches_pattern("main", "mainx"));
  EXPECT_TRUE(matches_pattern("main", "main"));
}

}  // namespace wendra::platform
