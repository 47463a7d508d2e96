// The three windows as the pages see them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <thread>

#include "platform/version.hpp"
#include "tests/gtk/shell_harness.hpp"

// Last: the X11 headers define macros (None, Bool) that clash with names in the others.
#include <gdk/gdkx.h>

namespace wendra::shell_test {

// One row of the window table: the label, plus the title, inner size and flags the page's window
// commands should report.
struct ExpectedWindow {
  const char* label;
  const char* title;
  int width, height;
  bool visible, decorated, resizable, on_top;
};

TEST(ShellWindows, ExistWithTheirSettingsAndOnlyMainIsVisible) {
  // Sizes are inner sizes. Main alone is visible and decorated; the two popups are undecorated,
  // not resizable and always on top.
  const ExpectedWindow expected[] = {
      {"main", "Wendra", 800, 760, true, true, true, false},
      {"status", "Wendra Status", 250, 80, false, false, false, true},
      {"preview", "Wendra Preview", 560, 420, false, false, false, true},
  };
  // Expects exactly these three labels, in the order main, status, preview.
  EXPECT_EQ(invoke_from("main", "plugin:window|get_all_windows")["value"], Json::array({"main", "status", "preview"}));
  for (const auto& window : expected) {
    // Tags every failure in this iteration with the window's label.
    SCOPED_TRACE(window.label);
    EXPECT_TRUE(shell().has_window(window.label));
    EXPECT_EQ(page_eval(window.label, "return window.__WENDRA__.label;"), window.label);
    // __pageScriptRan must equal the window's own label, so each page's script ran in the window
    // it belongs to.
    EXPECT_EQ(page_eval(window.label, "return window.__pageScriptRan;"), window.label);
    EXPECT_EQ(invoke_from(window.label, "plugin:window|title")["value"], window.title);
    EXPECT_EQ(invoke_from(window.label, "plugin:window|inner_size")["value"],
              (Json{{"width", window.width}, {"height", window.height}}));
    EXPECT_EQ(invoke_from(window.label, "plugin:window|is_visible")["value"], window.visible);
    EXPECT_EQ(invoke_from(window.label, "plugin:window|is_decorated")["value"], window.decorated);
    EXPECT_EQ(invoke_from(window.label, "plugin:window|is_resizable")["value"], window.resizable);
    EXPECT_EQ(invoke_from(window.label, "plugin:window|is_always_on_top")["value"], window.on_top);
    // Read inside on_main, like the other direct shell calls here. 0 would mean the window has no
    // X11 id.
    unsigned long xid = 0;
    on_main([&] { xid = shell().x11_window(window.label); });
    EXPECT_NE(xid, 0u) << "a hidden window exists on the display too";
  }
}

TEST(ShellWindows, ApplicationQueriesAnswerFromTheContext) {
  EXPECT_EQ(invoke_from("status", "plugin:app|name")["value"], "Wendra");
  // Compared to program_version rather than to a literal version.
  EXPECT_EQ(invoke_from("status", "plugin:app|version")["value"], platform::program_version);
  EXPECT_EQ(invoke_from("status", "plugin:app|identifier")["value"], "com.wendra.app");
  EXPECT_EQ(invoke_from("main", "plugin:path|join", {{"paths", {"a", "b", "c.txt"}}})["value"], "a/b/c.txt");
  // Only the last extension is returned, without its dot: /x/y.tar.gz gives gz.
  EXPECT_EQ(invoke_from("main", "plugin:path|extname", {{"path", "/x/y.tar.gz"}})["value"], "gz");
  // Dropping . and b/.. turns /a/./b/../c into /a/c.
  EXPECT_EQ(invoke_from("main", "plugin:path|normalize", {{"path", "/a/./b/../c"}})["value"], "/a/c");
  // The test process starts with no deep link, so get_current answers null.
  EXPECT_EQ(invoke_from("main", "plugin:deep-link|get_current")["value"], nullptr);
}

}  // namespace wendra::shell_test

namespace wendra::shell_test {

TEST(ShellWindows, DragRegionDoublePressTogglesMaximise) {
  // Builds a drag region with a child span, fires mousedown on the child with detail as the click
  // count, and lets it bubble up to the region. The region is removed again so the page is left as
  // before.
  auto press = [](int detail) {
    page_eval("main",
              "const region = document.createElement('div'); region.setAttribute('data-wendra-drag-region', '');"
              "region.innerHTML = '<span>drag</span>'; document.body.appendChild(region);"
              "region.firstChild.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, button: 0, detail: " +
                  std::to_string(detail) + "})); region.remove(); return true;");
  };
  // Polls up to 100 times at 20 ms, about two seconds, because the maximise state may not change
  // at once.
  auto maximized = [] {
    for (int round = 0; round < 100; ++round) {
      if (invoke_from("main", "plugin:window|is_maximized")["value"] == true) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  ASSERT_EQ(invoke_from("main", "plugin:window|is_maximized")["value"], false);
  press(1);  // a single press asks to drag, which the grants refuse: nothing changes
  EXPECT_EQ(invoke_from("main", "plugin:window|is_maximized")["value"], false);
  // A double press, detail 2, toggles maximise instead of starting a drag.
  press(2);
  EXPECT_TRUE(maximized());
  press(2);
  // The same two-second poll, this time waiting for the window to leave the maximised state.
  for (int round = 0; round < 100 && invoke_from("main", "plugin:window|is_maximized")["value"] == true; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(invoke_from("main", "plugin:window|is_maximized")["value"], false);
  // Leaving the maximised state must bring back the original 800 by 760 inner size.
  EXPECT_EQ(invoke_from("main", "plugin:window|inner_size")["value"], (Json{{"width", 800}, {"height", 760}}));
}

namespace {

// The colour the display shows at the middle of a window, as 0xRRGGBB (0 when it cannot be read).
unsigned shown_colour(const std::string& label) {
  unsigned colour = 0;
  on_main([&] {
    // Maps the shell's X11 id back to a GdkWindow. If there is none, the colour stays 0.
    GdkWindow* window = gdk_x11_window_lookup_for_display(gdk_display_get_default(), shell().x11_window(label));
    if (!window) return;
    int x = 0, y = 0;
    // The origin is in root coordinates, so sampling the root window at the middle reads what the
    // display shows there, not what the page draws.
    gdk_window_get_origin(window, &x, &y);
    x += gdk_window_get_width(window) / 2;
    y += gdk_window_get_height(window) / 2;
    GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
    if (!pixel) return;
    const guchar* rgb = gdk_pixbuf_get_pixels(pixel);
    // Packs the first three bytes as red, green and blue: bytes ff, 00, 00 give 0xff0000.
    colour = (unsigned(rgb[0]) << 16) | (unsigned(rgb[1]) << 8) | rgb[2];
    g_object_unref(pixel);
  });
  return colour;
}

// Waits until the display shows `colour` in the middle of the window, within a generous bound.
bool shows(const std::string& label, unsigned colour) {
  // Up to 20 seconds, sampling every 20 ms; each sample is one round trip through on_main.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (shown_colour(label) == colour) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

TEST(ShellWindows, ATransparentPopupWithoutACompositorRepaintsWhatItNoLongerDraws) {
  bool composited = true;
  on_main([&] { composited = gdk_screen_is_composited(gdk_screen_get_default()); });
  // Only the case without a compositor is exercised; otherwise the test is skipped.
  if (composited) GTEST_SKIP() << "the screen has a compositor, which blends the popups itself";
  on_main([] { (void)shell().show_window("preview"); });
  page_eval("preview",
            "document.documentElement.style.background = 'transparent';"
            "document.body.style.background = 'transparent';"
            "const block = document.createElement('div'); block.id = 'block';"
            "block.style.cssText = 'position: fixed; inset: 0; background: #ff0000';"
            "document.body.appendChild(block); return true;");
  // The red block must reach the screen first, so the next check sees a change and not a window
  // that was never painted.
  EXPECT_TRUE(shows("preview", 0xff0000)) << std::hex << shown_colour("preview");
  // The page now draws nothing there: the window's own background must show, not the old block.
  page_eval("preview", "document.getElementById('block').remove(); return true;");
  // 0x0f172a is the colour the test expects there. On failure the colour actually sampled is
  // printed in hex.
  EXPECT_TRUE(shows("preview", 0x0f172a)) << std::hex << shown_colour("preview");
  // Hides preview and clears the inline backgrounds so later tests find the page as before.
  on_main([] { (void)shell().hide_window("preview"); });
  page_eval("preview",
            "document.documentElement.style.background = ''; document.body.style.background = ''; return true;");
}

}  // namespace wendra::shell_test
