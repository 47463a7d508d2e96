// Key injection through XTest on the own connection. A letter goes out on the key that types it
// in the active keyboard group, else on the key that types it in another group (what a user of a
// Latin and a Cyrillic group presses: programs take Control with that key for the letter). Only
// when no group has it is a keycode without symbols given the letter for the duration of the
// click and emptied again; a target that reads the click after that sees no letter, so this is
// the last resort.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <map>
#include <thread>

#include "platform/gtk/desktop_services.hpp"
#include "platform/gtk/x11_connection.hpp"

namespace wendra::platform::gtk {

namespace {

// Clients translate keycodes with their cached map, so a remapped key needs a moment before use
// and after it.
constexpr auto remap_settle = std::chrono::milliseconds(50);

// Characters whose press went out on a remapped keycode, kept until their release.
std::map<char32_t, ::KeyCode> remapped_held;

KeySym keysym_of(char32_t character) {
  if ((character >= 0x20 && character <= 0x7e) || (character >= 0xa0 && character <= 0xff)) return character;
  return 0x01000000 | character;
}

struct Lookup {
  ::KeyCode in_active_group = 0;  // types the character unshifted in the active group
  ::KeyCode in_any_group = 0;
  ::KeyCode spare = 0;  // a keycode with no symbols at all
};

// Read fresh from the server each time: this connection reads no events, so any map Xlib cached
// would miss a layout change.
Lookup look_up(Display* display, KeySym keysym) {
  Lookup found;
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  if (!xkb) {
    found.in_any_group = XKeysymToKeycode(display, keysym);
    return found;
  }
  for (int code = xkb->max_key_code; code >= xkb->min_key_code; --code) {
    int groups = XkbKeyNumGroups(xkb, code);
    if (groups == 0) {
      if (found.spare == 0) found.spare = code;  // the highest, least likely a real key
      continue;
    }
    int active = state.group % groups;
    if (XkbKeySymEntry(xkb, code, 0, active) == keysym) found.in_active_group = code;
    for (int group = 0; group < groups; ++group) {
      for (int level = 0; level < XkbKeyGroupWidth(xkb, code, group); ++level) {
        if (XkbKeySymEntry(xkb, code, level, group) == keysym) found.in_any_group = code;
      }
    }
  }
  XkbFreeKeyboard(xkb, 0, True);
  return found;
}

void set_keysym(Display* display, ::KeyCode code, KeySym keysym) {
  KeySym lower = keysym, upper = keysym;
  if (keysym != NoSymbol) XConvertCase(keysym, &lower, &upper);
  KeySym syms[2] = {lower, upper};
  XChangeKeyboardMapping(display, code, 2, syms, 1);
  XSync(display, False);
}

bool fake(Display* display, ::KeyCode code, bool press) {
  XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
  XSync(display, False);
  return !take_x_error();
}

bool inject_character(Display* display, char32_t character, KeyDirection direction) {
  if (direction == KeyDirection::release) {
    if (auto held = remapped_held.find(character); held != remapped_held.end()) {
      bool sent = fake(display, held->second, false);
      std::this_thread::sleep_for(remap_settle);
      set_keysym(display, held->second, NoSymbol);
      remapped_held.erase(held);
      return sent;
    }
  }
  KeySym keysym = keysym_of(character);
  Lookup keys = look_up(display, keysym);
  ::KeyCode code = keys.in_active_group ? keys.in_active_group : keys.in_any_group;
  if (code == 0 && keys.spare != 0) {
    code = keys.spare;
    set_keysym(display, code, keysym);
    std::this_thread::sleep_for(remap_settle);
    bool sent = true;
    if (direction != KeyDirection::release) sent = fake(display, code, true) && sent;
    if (direction == KeyDirection::press) {
      remapped_held[character] = code;
      return sent;
    }
    if (direction != KeyDirection::press) sent = fake(display, code, false) && sent;
    std::this_thread::sleep_for(remap_settle);
    set_keysym(display, code, NoSymbol);
    return sent;
  }
  if (code == 0) return false;
  bool sent = true;
  if (direction != KeyDirection::release) sent = fake(display, code, true) && sent;
  if (direction != KeyDirection::press) sent = fake(display, code, false) && sent;
  return sent;
}

}  // namespace

Result<Unit> open_key_injection() {
  bool has_xtest = false;
  bool opened = with_own_display([&](Display* display) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    has_xtest = XTestQueryExtension(display, &event_base, &error_base, &major, &minor);
  });
  if (!opened) return Result<Unit>::failure("cannot open the X display");
  if (!has_xtest) return Result<Unit>::failure("the X server has no XTEST extension");
  return Unit{};
}

bool inject_key(const Key& key, KeyDirection direction) {
  bool sent = false;
  with_own_display([&](Display* display) {
    if (key.name == KeyName::character) {
      sent = inject_character(display, key.character, direction);
      return;
    }
    ::KeyCode code = XKeysymToKeycode(display, XK_Control_L);
    if (code == 0) return;
    sent = true;
    if (direction != KeyDirection::release) sent = fake(display, code, true) && sent;
    if (direction != KeyDirection::press) sent = fake(display, code, false) && sent;
  });
  return sent;
}

}  // namespace wendra::platform::gtk
