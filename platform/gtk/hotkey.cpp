// The capture hot key: a passive grab on the root window, its events picked out of GDK's stream.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gtk/desktop_services.hpp"
#include "platform/gtk/x11_connection.hpp"
#include "platform/gtk/x11_key_lookup.hpp"

namespace wendra::platform::gtk {

namespace {

struct Grab {
  ::KeyCode keycode = 0;
  unsigned modifiers = 0;
  std::function<void(ShortcutState)> on_event;
  bool held = false;                     // a press was reported and its release has not come yet
  std::vector<::KeyCode> shortcut_keys;  // the key and its modifier keys, for the release wait
};

// Touched on the main thread only, apart from `shortcut_keys` (guarded).
Grab grab;
std::mutex shortcut_keys_mutex;

constexpr unsigned considered_modifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

unsigned num_lock_mask(Display* display) {
  unsigned mask = 0;
  ::KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return Mod2Mask;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      if (num_lock && map->modifiermap[modifier * map->max_keypermod + i] == num_lock) mask = 1u << modifier;
    }
  }
  XFreeModifiermap(map);
  return mask ? mask : Mod2Mask;
}

GdkFilterReturn filter_hotkey(GdkXEvent* native, GdkEvent*, gpointer) {
  auto* event = static_cast<XEvent*>(native);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  if (grab.keycode == 0 || event->xkey.keycode != grab.keycode) return GDK_FILTER_CONTINUE;
  if (event->type == KeyPress) {
    if ((event->xkey.state & considered_modifiers) != grab.modifiers) return GDK_FILTER_CONTINUE;
    // Detectable auto-repeat: a held combination repeats KeyPress only, so one press per hold.
    if (grab.held) return GDK_FILTER_REMOVE;
    grab.held = true;
    if (grab.on_event) grab.on_event(ShortcutState::pressed);
    return GDK_FILTER_REMOVE;
  }
  if (!grab.held) return GDK_FILTER_CONTINUE;
  grab.held = false;
  if (grab.on_event) grab.on_event(ShortcutState::released);
  return GDK_FILTER_REMOVE;
}

bool any_key_down(Display* display, const std::vector<::KeyCode>& keys) {
  char state[32] = {};
  XQueryKeymap(display, state);
  for (::KeyCode key : keys) {
    if (state[key / 8] & (1 << (key % 8))) return true;
  }
  return false;
}

// Without XInput 2.1 the key state is asked every 10 ms instead.
void poll_until_keys_up(const std::vector<::KeyCode>& keys, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    bool any_down = false;
    bool queried = with_own_display([&](Display* display) { any_down = any_key_down(display, keys); });
    if (!queried || !any_down || std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The release wait's own connection. Raw key events (XInput 2.1) reach the root window whoever
// holds the keyboard, so the wait sees the grabbed T and the modifiers go up while the main loop
// is held. They are selected only while a wait runs, so nothing piles up in between.
struct ReleaseWatch {
  std::mutex mutex;
  bool tried = false;
  Display* display = nullptr;
  int xinput_opcode = 0;
};

ReleaseWatch& release_watch() {
  static ReleaseWatch watch;
  return watch;
}

// Opens the connection on first use; false without a display or without XInput 2.1. Lock held.
bool watch_open(ReleaseWatch& watch) {
  if (watch.tried) return watch.display != nullptr;
  watch.tried = true;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int opcode = 0, event_base = 0, error_base = 0;
  int major = 2, minor = 1;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event_base, &error_base) ||
      XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < 1)) {
    XCloseDisplay(display);
    return false;
  }
  watch.display = display;
  watch.xinput_opcode = opcode;
  return true;
}

void select_raw_keys(Display* display, bool on) {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  if (on) {
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
  }
  XIEventMask mask{XIAllDevices, sizeof bits, bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSync(display, False);
}

// True when a raw key event of one of `keys` was among the events that arrived. Lock held.
bool drain_raw_key_events(const ReleaseWatch& watch, const std::vector<::KeyCode>& keys) {
  bool relevant = false;
  while (XPending(watch.display) > 0) {
    XEvent event;
    XNextEvent(watch.display, &event);
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != watch.xinput_opcode) continue;
    if (!XGetEventData(watch.display, cookie)) continue;
    if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
      auto detail = static_cast<const XIRawEvent*>(cookie->data)->detail;
      for (::KeyCode key : keys) relevant = relevant || detail == key;
    }
    XFreeEventData(watch.display, cookie);
  }
  return relevant;
}

// Waits on the keys' release events; false when they cannot be had (the caller polls instead).
// The key state is asked once the events are selected, so keys that are already up end the wait
// at once and a release after that question always arrives as an event. The state is asked again
// at each event of the shortcut's keys: a key held on two keyboards is up once both let go.
bool wait_for_key_release_events(const std::vector<::KeyCode>& keys, std::chrono::steady_clock::time_point deadline) {
  ReleaseWatch& watch = release_watch();
  std::lock_guard guard(watch.mutex);
  if (!watch_open(watch)) return false;
  Display* display = watch.display;
  select_raw_keys(display, true);
  bool down = any_key_down(display, keys);
  while (down) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (drain_raw_key_events(watch, keys)) {
      down = any_key_down(display, keys);
      continue;  // events may have come in with the answer
    }
    pollfd readable{ConnectionNumber(display), POLLIN, 0};
    poll(&readable, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1000)));
  }
  select_raw_keys(display, false);
  drain_raw_key_events(watch, keys);
  return true;
}

}  // namespace

Result<Unit> grab_hotkey(const Shortcut& shortcut, std::function<void(ShortcutState)> on_event) {
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (!gdk_display || !GDK_IS_X11_DISPLAY(gdk_display)) return Result<Unit>::failure("no X11 display");
  Display* display = gdk_x11_display_get_xdisplay(gdk_display);
  ::Window root = DefaultRootWindow(display);

  ::KeyCode keycode = keycode_of_key(display, shortcut.key);
  if (keycode == 0) return Result<Unit>::failure("no key for the shortcut");
  unsigned modifiers = x_modifiers_of(shortcut.modifiers);
  unsigned num_lock = num_lock_mask(display);
  const unsigned variants[] = {0, LockMask, num_lock, LockMask | num_lock};

  // Another client holding the combination answers BadAccess; trapped, it only fails the grab.
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned extra : variants)
    XGrabKey(display, keycode, modifiers | extra, root, False, GrabModeAsync, GrabModeAsync);
  if (gdk_x11_display_error_trap_pop(gdk_display) != 0) {
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned extra : variants) XUngrabKey(display, keycode, modifiers | extra, root);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    return Result<Unit>::failure("the shortcut is held by another program");
  }

  std::vector<KeySym> modifier_keysyms;
  if (modifiers & ShiftMask) modifier_keysyms.insert(modifier_keysyms.end(), {XK_Shift_L, XK_Shift_R});
  if (modifiers & ControlMask) modifier_keysyms.insert(modifier_keysyms.end(), {XK_Control_L, XK_Control_R});
  if (modifiers & Mod1Mask) modifier_keysyms.insert(modifier_keysyms.end(), {XK_Alt_L, XK_Alt_R});
  if (modifiers & Mod4Mask) modifier_keysyms.insert(modifier_keysyms.end(), {XK_Super_L, XK_Super_R});
  std::vector<::KeyCode> keys = keycodes_of_keysyms(display, modifier_keysyms);
  keys.push_back(keycode);

  bool first_grab = grab.keycode == 0;
  grab.keycode = keycode;
  grab.modifiers = modifiers;
  grab.on_event = std::move(on_event);
  grab.held = false;
  {
    std::lock_guard guard(shortcut_keys_mutex);
    grab.shortcut_keys = std::move(keys);
  }
  if (first_grab) gdk_window_add_filter(gdk_get_default_root_window(), filter_hotkey, nullptr);
  return Unit{};
}

void wait_for_hotkey_release(std::chrono::milliseconds bound) {
  std::vector<::KeyCode> keys;
  {
    std::lock_guard guard(shortcut_keys_mutex);
    keys = grab.shortcut_keys;
  }
  if (keys.empty()) return;
  auto deadline = std::chrono::steady_clock::now() + bound;
  if (!wait_for_key_release_events(keys, deadline)) poll_until_keys_up(keys, deadline);
}

}  // namespace wendra::platform::gtk
