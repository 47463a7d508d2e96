// The three windows as the pages see them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/version.hpp"
#include "tests/gtk/shell_harness.hpp"

namespace wendra::shell_test {

struct ExpectedWindow {
  const char* label;
  const char* title;
  int width, height;
  bool visible, decorated, resizable, on_top;
};

TEST(ShellWindows, ExistWithTheirSettingsAndOnlyMainIsVisible) {
  const ExpectedWindow expected[] = {
      {"main", "Wendra", 800, 760, true, true, true, false},
      {"status", "Wendra Status", 250, 80, false, false, false, true},
      {"preview", "Wendra Preview", 560, 420, false, false, false, true},
  };
  EXPECT_EQ(invoke_from("main", "plugin:window|get_all_windows")["value"], Json::array({"main", "status", "preview"}));
  for (const auto& window : expected) {
    SCOPED_TRACE(window.label);
    EXPECT_TRUE(shell().has_window(window.label));
    EXPECT_EQ(page_eval(window.label, "return window.__WENDRA__.label;"), window.label);
    EXPECT_EQ(page_eval(window.label, "return window.__pageScriptRan;"), window.label);
    EXPECT_EQ(invoke_from(window.label, "plugin:window|title")["value"], window.title);
    EXPECT_EQ(invoke_from(window.label, "plugin:window|inner_size")["value"],
              (Json{{"width", window.width}, {"height", window.height}}));
    EXPECT_EQ(invoke_from(window.label, "plugin:window|is_visible")["value"], window.visible);
    EXPECT_EQ(invoke_from(window.label, "plugin:window|is_decorated")["value"], window.decorated);
    EXPECT_EQ(invoke_from(window.label, "plugin:window|is_resizable")["value"], window.resizable);
    EXPECT_EQ(invoke_from(window.label, "plugin:window|is_always_on_top")["value"], window.on_top);
    unsigned long xid = 0;
    on_main([&] { xid = shell().x11_window(window.label); });
    EXPECT_NE(xid, 0u) << "a hidden window exists on the display too";
  }
}

TEST(ShellWindows, ApplicationQueriesAnswerFromTheContext) {
  EXPECT_EQ(invoke_from("status", "plugin:app|name")["value"], "Wendra");
  EXPECT_EQ(invoke_from("status", "plugin:app|version")["value"], platform::program_version);
  EXPECT_EQ(invoke_from("status", "plugin:app|identifier")["value"], "com.wendra.app");
  EXPECT_EQ(invoke_from("main", "plugin:path|join", {{"paths", {"a", "b", "c.txt"}}})["value"], "a/b/c.txt");
  EXPECT_EQ(invoke_from("main", "plugin:path|extname", {{"path", "/x/y.tar.gz"}})["value"], "gz");
  EXPECT_EQ(invoke_from("main", "plugin:path|normalize", {{"path", "/a/./b/../c"}})["value"], "/a/c");
  EXPECT_EQ(invoke_from("main", "plugin:deep-link|get_current")["value"], nullptr);
}

}  // namespace wendra::shell_test

namespace wendra::shell_test {

TEST(ShellWindows, DragRegionDoublePressTogglesMaximise) {
  auto press = [](int detail) {
    page_eval("main",
              "const region = document.createElement('div'); region.setAttribute('data-wendra-drag-region', '');"
              "region.innerHTML = '<span>drag</span>'; document.body.appendChild(region);"
              "region.firstChild.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, button: 0, detail: " +
                  std::to_string(detail) + "})); region.remove(); return true;");
  };
  // The window manager answers in its own time: wait for what the page will read, bounded.
  auto eventually = [](auto check) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!check()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  };
  auto maximized = [] { return invoke_from("main", "plugin:window|is_maximized")["value"]; };
  auto size = [] { return invoke_from("main", "plugin:window|inner_size")["value"]; };
  const Json restored_size = {{"width", 800}, {"height", 760}};
  ASSERT_EQ(maximized(), false);
  press(1);  // a single press asks to drag, which the grants refuse: nothing changes
  EXPECT_EQ(maximized(), false);
  press(2);
  EXPECT_TRUE(eventually([&] { return maximized() == true; }));
  press(2);
  // The flag turns before the window has its old size back.
  EXPECT_TRUE(eventually([&] { return maximized() == false && size() == restored_size; }))
      << "maximised: " << maximized() << ", size: " << size();
}

}  // namespace wendra::shell_test
