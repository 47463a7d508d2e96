// The window in front and bringing a window back, under openbox and without a window manager.
#include <gtest/gtest.h>

#include "platform/gtk/desktop_services.hpp"
#include "tests/desktop/services_test_support.hpp"

namespace wendra::desktop_test {
namespace {

namespace gtk_services = platform::gtk;

// Types into whatever has focus, 20 ms per key; true only when the target reports a line with the
// whole text within 3 s, which shows the keys reached that window.
bool types_into(Target& target, const std::string& text) {
  xdotool({"type", "--delay", "20", text});
  return wait_for_line(target.process, text, 3s).has_value();
}

TEST(Windows, UnderAWindowManager) {
  Child wm = start_openbox();
  Target first = start_target("First target", "");
  Target second = start_target("Second target", "");
  ASSERT_NE(first.window, 0u) << first.problem;
  ASSERT_NE(second.window, 0u) << second.problem;

  // The second target goes in front first, so activating the first is a real change of focus.
  xdotool({"windowactivate", "--sync", std::to_string(second.window)});
  EXPECT_EQ(static_cast<unsigned long>(gtk_services::foreground_window()), second.window);

  EXPECT_TRUE(gtk_services::activate_window(static_cast<platform::WindowHandle>(first.window)));
  EXPECT_TRUE(eventually([&] { return active_window() == first.window; }));
  EXPECT_EQ(static_cast<unsigned long>(gtk_services::foreground_window()), first.window);
  EXPECT_TRUE(types_into(first, "into first"));

  // Restoring must both map the window again and make it active, which the typing then confirms.
  xdotool({"windowminimize", "--sync", std::to_string(first.window)});
  EXPECT_TRUE(eventually([&] { return !visible(first.window); }));
  EXPECT_TRUE(gtk_services::restore_window(static_cast<platform::WindowHandle>(first.window)));
  EXPECT_TRUE(eventually([&] { return visible(first.window) && active_window() == first.window; }));
  EXPECT_TRUE(types_into(first, "after restore"));
}

// Without a window manager, xdotool windowfocus sets focus directly, and only foreground_window is
// checked, not active_window.
TEST(Windows, WithoutAWindowManager) {
  Target first = start_target("First bare target", "");
  Target second = start_target("Second bare target", "");
  ASSERT_NE(first.window, 0u) << first.problem;
  xdotool({"windowfocus", "--sync", std::to_string(second.window)});
  EXPECT_EQ(static_cast<unsigned long>(gtk_services::foreground_window()), second.window);

  EXPECT_TRUE(gtk_services::activate_window(static_cast<platform::WindowHandle>(first.window)));
  EXPECT_TRUE(eventually(
      [&] { return gtk_services::foreground_window() == static_cast<platform::WindowHandle>(first.window); }));
  EXPECT_TRUE(types_into(first, "bare first"));
}

// Neither id names a window here; both calls return false and write nothing to standard error.
TEST(Windows, AWindowThatIsGoneIsRefusedQuietly) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(gtk_services::restore_window(0x7fffff1));
  EXPECT_FALSE(gtk_services::activate_window(0x7fffff1));
  EXPECT_FALSE(gtk_services::activate_window(0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace wendra::desktop_test
