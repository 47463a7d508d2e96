// The capture hot key on a real X server: one press per hold, its release, Lock/NumLock variants,
// a combination another client holds, and the wait until the shortcut's keys are up.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <atomic>
#include <thread>

#include "platform/gtk/desktop_services.hpp"
#include "state/capture_shortcut.hpp"
#include "tests/desktop/services_test_support.hpp"

namespace wendra::desktop_test {
namespace {

namespace gtk_services = platform::gtk;

// Callback counts for the capture grab, separated into pressed and released.
struct Counts {
  int pressed = 0;
  int released = 0;
};

// The capture shortcut is grabbed only on the first call, with a callback writing into the static
// counts. Every later call just zeroes the counts, so each test starts from 0 on the same grab.
Counts& grab_counting() {
  static Counts counts;
  static bool grabbed = false;
  if (!grabbed) {
    auto result = gtk_services::grab_hotkey(capture_shortcut, [](platform::ShortcutState state) {
      (state == platform::ShortcutState::pressed ? counts.pressed : counts.released)++;
    });
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
    grabbed = true;
  }
  counts = Counts{};
  return counts;
}

// XQueryKeymap fills 32 bytes, one bit per keycode 0 to 255. Keycode 28, for example, is byte 3,
// bit 4. Any listed key still down makes the result false. The function opens its own connection,
// so the waiter thread can call it.
bool keys_up(const std::vector<KeySym>& keysyms) {
  Display* display = XOpenDisplay(nullptr);
  char state[32] = {};
  XQueryKeymap(display, state);
  bool up = true;
  for (KeySym keysym : keysyms) {
    KeyCode code = XKeysymToKeycode(display, keysym);
    if (state[code / 8] & (1 << (code % 8))) up = false;
  }
  XCloseDisplay(display);
  return up;
}

// Caps Lock or Num Lock is toggled on before the tap and off after it. The grab must match the
// shortcut with that lock modifier set, still counting once each way.
TEST(HotKey, OnePressAndOneReleasePerTap) {
  struct Case {
    const char* name;
    std::vector<std::string> before, after;
  };
  const Case cases[] = {
      {"plain", {}, {}},
      {"caps lock on", {"key", "Caps_Lock"}, {"key", "Caps_Lock"}},
      {"num lock on", {"key", "Num_Lock"}, {"key", "Num_Lock"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Counts& counts = grab_counting();
    if (!c.before.empty()) xdotool(c.before);
    xdotool({"key", "ctrl+shift+t"});
    // After the release arrives, the loop pumps a little longer so that a late extra press or
    // release would be counted.
    EXPECT_TRUE(pump_until([&] { return counts.released == 1; }, 3s));
    pump_for(100ms);
    EXPECT_EQ(counts.pressed, 1);
    EXPECT_EQ(counts.released, 1);
    if (!c.after.empty()) xdotool(c.after);
  }
}

TEST(HotKey, OtherCombinationsAreNotTaken) {
  Counts& counts = grab_counting();
  // Each of these differs from ctrl+shift+t by a modifier, so none may reach the callback.
  xdotool({"key", "ctrl+t", "shift+t", "ctrl+alt+shift+t", "t"});
  pump_for(300ms);
  EXPECT_EQ(counts.pressed, 0);
  EXPECT_EQ(counts.released, 0);
}

TEST(HotKey, HoldingGivesOnePress) {
  Counts& counts = grab_counting();
  xdotool({"keydown", "ctrl+shift+t"});
  // The server repeats a held key; with detectable auto-repeat that is a stream of presses.
  pump_for(1500ms);
  EXPECT_EQ(counts.pressed, 1);
  EXPECT_EQ(counts.released, 0);
  // T goes up before the modifiers, and that release must still be reported once.
  xdotool({"keyup", "t"});
  xdotool({"keyup", "ctrl+shift"});
  EXPECT_TRUE(pump_until([&] { return counts.released == 1; }, 3s));
  EXPECT_EQ(counts.pressed, 1);
}

// The releaser lets go of T after 300 ms and of the modifiers 100 ms later. The wait must not
// return until all three keys read up.
TEST(HotKey, WaitReturnsOnceTheKeysAreUp) {
  grab_counting();
  xdotool({"keydown", "ctrl+shift+t"});
  std::thread releaser([] {
    std::this_thread::sleep_for(300ms);
    xdotool({"keyup", "t"});
    std::this_thread::sleep_for(100ms);
    xdotool({"keyup", "ctrl+shift"});
  });
  gtk_services::wait_for_hotkey_release();
  EXPECT_TRUE(keys_up({XK_t, XK_Control_L, XK_Shift_L}));
  releaser.join();
  // Delivers pending release events before the next test zeroes the counts.
  pump_for(100ms);
}

// With a bound far beyond the test's own wait, returning at all means the release was seen.
TEST(HotKey, WaitSeesTheReleaseWhateverItsOrder) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> before_wait, during_wait;
  };
  const Case cases[] = {
      {"released before the wait starts", {{"keyup", "t"}, {"keyup", "ctrl+shift"}}, {}},
      {"T first, then the modifiers", {}, {{"keyup", "t"}, {"keyup", "ctrl+shift"}}},
      {"the modifiers first, then T", {}, {{"keyup", "ctrl+shift"}, {"keyup", "t"}}},
      {"another key stays down", {{"keydown", "a"}}, {{"keyup", "t"}, {"keyup", "ctrl+shift"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grab_counting();
    xdotool({"keydown", "ctrl+shift+t"});
    // before_wait steps run before the waiter starts, and during_wait steps run 100 ms into the
    // wait. A held "a" must not block the return, since only the shortcut's keys are checked.
    for (const auto& step : c.before_wait) xdotool(step);
    std::atomic<bool> returned{false}, up_on_return{false};
    std::thread waiter([&] {
      gtk_services::wait_for_hotkey_release(std::chrono::minutes(2));
      up_on_return = keys_up({XK_t, XK_Control_L, XK_Shift_L});
      returned = true;
    });
    std::this_thread::sleep_for(100ms);
    for (const auto& step : c.during_wait) xdotool(step);
    bool ended = pump_until([&] { return returned.load(); }, 60s);
    // If the waiter has not returned, every shortcut key is released so it can end and join cannot
    // hang.
    if (!ended) xdotool({"keyup", "ctrl+shift+t"});
    waiter.join();
    // Lets go of the "a" held by the last case, so it does not stay down into later cases or
    // tests.
    xdotool({"keyup", "a"});
    EXPECT_TRUE(ended);
    EXPECT_TRUE(up_on_return);
    pump_for(100ms);
  }
}

// Only Shift is held, and it stays down throughout. The wait must last at least 1.5 s yet end
// within 5 s under its default bound.
TEST(HotKey, WaitGivesUpWhileAKeyStaysDown) {
  grab_counting();
  xdotool({"keydown", "shift"});
  auto started = std::chrono::steady_clock::now();
  gtk_services::wait_for_hotkey_release();
  auto waited = std::chrono::steady_clock::now() - started;
  xdotool({"keyup", "shift"});
  // It waited while Shift was down, and gave up after its bound instead of waiting for good.
  EXPECT_GE(waited, 1500ms);
  EXPECT_LT(waited, 5s);
}

// The BadAccess of a taken combination must neither end the process nor be printed.
TEST(HotKey, CombinationHeldByAnotherClientFailsQuietly) {
  // A second connection grabs Ctrl+Shift+Alt+T on the root window first. XSync makes sure the
  // server holds that grab before ours is tried.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  KeyCode t = XKeysymToKeycode(other, XK_t);
  XGrabKey(other, t, ControlMask | ShiftMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  const platform::Shortcut taken{platform::modifier_control | platform::modifier_shift | platform::modifier_alt,
                                 platform::KeyCode::KeyT};
  // stderr is captured across the grab and a short pump, so an X error delivered later than the
  // call would still show up.
  testing::internal::CaptureStderr();
  auto result = gtk_services::grab_hotkey(taken, [](platform::ShortcutState) {});
  pump_for(100ms);
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(errors, "");
  XCloseDisplay(other);
  // The capture grab still works afterwards.
  Counts& counts = grab_counting();
  // grab_counting does not grab again after its first call, so the capture shortcut is grabbed
  // here explicitly, feeding the same counts.
  EXPECT_TRUE(gtk_services::grab_hotkey(capture_shortcut, [&](platform::ShortcutState state) {
                (state == platform::ShortcutState::pressed ? counts.pressed : counts.released)++;
              }).ok());
  xdotool({"key", "ctrl+shift+t"});
  EXPECT_TRUE(pump_until([&] { return counts.released == 1; }, 3s));
}

}  // namespace
}  // namespace wendra::desktop_test
