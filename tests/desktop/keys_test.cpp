// XTest key injection into a real GTK text field: Control+C copies and Control+V pastes under a
// Latin layout, with a second (Cyrillic) group active, and under a layout without Latin letters.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>

#include "platform/gtk/desktop_services.hpp"
#include "tests/desktop/services_test_support.hpp"

namespace wendra::desktop_test {
namespace {

namespace gtk_services = platform::gtk;

// Presses Control, clicks the letter given as a character rather than a keycode, then releases
// Control. The injection side must therefore find a key for that letter under whatever layout is
// active. Each of the three steps is checked on its own, so a failure shows which step broke.
void control_chord(char32_t letter) {
  const platform::Key control{platform::KeyName::control, 0};
  EXPECT_TRUE(gtk_services::inject_key(control, platform::KeyDirection::press));
  EXPECT_TRUE(gtk_services::inject_key({platform::KeyName::character, letter}, platform::KeyDirection::click));
  EXPECT_TRUE(gtk_services::inject_key(control, platform::KeyDirection::release));
}

// Replaces the layout list with setxkbmap, then locks the XKB group by index on the core keyboard.
// For "us,ru" with group 1, the second group becomes the active one. XSync makes the lock reach
// the server before the display closes.
void set_layout(const std::string& layouts, int group) {
  run({"setxkbmap", "-layout", layouts});
  Display* display = XOpenDisplay(nullptr);
  XkbLockGroup(display, XkbUseCoreKbd, group);
  XSync(display, False);
  XCloseDisplay(display);
}

bool key_down(KeySym keysym) {
  Display* display = XOpenDisplay(nullptr);
  char state[32] = {};
  XQueryKeymap(display, state);
  KeyCode code = XKeysymToKeycode(display, keysym);
  // XQueryKeymap fills 32 bytes with one bit per keycode, so keycode 50 is bit 2 of byte 6.
  bool down = state[code / 8] & (1 << (code % 8));
  XCloseDisplay(display);
  return down;
}

TEST(Keys, InjectionOpens) {
  auto opened = gtk_services::open_key_injection();
  EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error());
}

TEST(Keys, CopyAndPasteReachTheFieldUnderEachLayout) {
  struct Case {
    const char* name;
    const char* layouts;
    int group;
  };
  const Case cases[] = {
      {"us", "us", 0},
      {"us,ru with the Russian group active", "us,ru", 1},
      {"ru alone", "ru", 0},
  };
  Child wm = start_openbox();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the plain us layout, so xdotool's ctrl+a selects the text before the
    // case's own layout is switched in.
    set_layout("us", 0);
    std::string original = std::string("selected text for ") + c.name;
    Target target = start_target("Keys target", original);
    ASSERT_NE(target.window, 0u) << target.problem;
    xdotool({"windowactivate", "--sync", std::to_string(target.window)});
    xdotool({"key", "ctrl+a"});
    // Puts a different, known text on the clipboard first, so a copy that never happened cannot
    // pass by leaving stale content behind.
    ASSERT_TRUE(gtk_services::write_clipboard_text("before the copy"));
    set_layout(c.layouts, c.group);

    control_chord(U'c');
    std::optional<std::string> copied;
    EXPECT_TRUE(pump_until([&] { return (copied = gtk_services::read_clipboard_text()) == original; }, 3s))
        << "clipboard: " << copied.value_or("(none)");

    std::string pasted = std::string("pasted under ") + c.name;
    ASSERT_TRUE(gtk_services::write_clipboard_text(pasted));
    control_chord(U'v');
    std::optional<std::string> line;
    EXPECT_TRUE(pump_until(
        [&] {
          while (auto next = read_line(target.process, 0ms)) line = next;
          return line == "text: " + pasted;
        },
        3s))
        << "last line: " << line.value_or("(none)");
  }
  // Leaves the us layout in place for the tests that run after this one.
  set_layout("us", 0);
}

// A target busy while the keys go out translates them later, with the keyboard map of that moment.
TEST(Keys, ABusyTargetStillCopiesWithTheCyrillicGroupActive) {
  Child wm = start_openbox();
  set_layout("us", 0);
  const std::string original = "selected while the target was busy";
  Target target = start_target("Busy keys target", original);
  ASSERT_NE(target.window, 0u) << target.problem;
  xdotool({"windowactivate", "--sync", std::to_string(target.window)});
  xdotool({"key", "ctrl+a"});
  ASSERT_TRUE(gtk_services::write_clipboard_text("before the copy"));
  set_layout("us,ru", 1);
  // SIGSTOP freezes the target while the chord goes out, so the keys queue up unread. SIGCONT then
  // lets the target translate them while the Cyrillic group is still locked. The wait below is
  // longer (10 s) to leave room for that delay.
  kill(target.process.pid, SIGSTOP);
  control_chord(U'c');
  kill(target.process.pid, SIGCONT);
  std::optional<std::string> copied;
  EXPECT_TRUE(pump_until([&] { return (copied = gtk_services::read_clipboard_text()) == original; }, 10s))
      << "clipboard: " << copied.value_or("(none)");
  set_layout("us", 0);
}

// A Shift that xdotool holds before the chord must still be down afterwards. The Control that the
// chord itself pressed must be up again.
TEST(Keys, KeysTheUserHoldsStayDown) {
  xdotool({"keydown", "shift"});
  control_chord(U'c');
  EXPECT_TRUE(key_down(XK_Shift_L));
  EXPECT_FALSE(key_down(XK_Control_L));
  xdotool({"keyup", "shift"});
}

}  // namespace
}  // namespace wendra::desktop_test
