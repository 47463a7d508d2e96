#include "platform/gtk/x11_key_lookup.hpp"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <cstring>

namespace wendra::platform::gtk {

::KeyCode keycode_of_key(Display* display, platform::KeyCode key) {
  const char* name = nullptr;
  KeySym fallback = NoSymbol;
  switch (key) {
    case platform::KeyCode::KeyT:
      name = "AD05";
      fallback = XK_t;
      break;
  }
  ::KeyCode found = 0;
  if (XkbDescPtr xkb = XkbGetMap(display, 0, XkbUseCoreKbd)) {
    if (XkbGetNames(display, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys) {
      for (int code = xkb->min_key_code; code <= xkb->max_key_code && !found; ++code) {
        if (std::strncmp(xkb->names->keys[code].name, name, XkbKeyNameLength) == 0) found = code;
      }
    }
    XkbFreeKeyboard(xkb, 0, True);
  }
  if (!found) found = XKeysymToKeycode(display, fallback);
  return found;
}

std::vector<::KeyCode> keycodes_of_keysyms(Display* display, const std::vector<KeySym>& keysyms) {
  std::vector<::KeyCode> codes;
  int min_code = 0, max_code = 0, per_code = 0;
  XDisplayKeycodes(display, &min_code, &max_code);
  KeySym* map = XGetKeyboardMapping(display, min_code, max_code - min_code + 1, &per_code);
  if (!map) return codes;
  for (int code = min_code; code <= max_code; ++code) {
    KeySym first = map[(code - min_code) * per_code];
    for (KeySym wanted : keysyms) {
      if (first == wanted) codes.push_back(static_cast<::KeyCode>(code));
    }
  }
  XFree(map);
  return codes;
}

unsigned x_modifiers_of(std::uint32_t modifiers) {
  unsigned mask = 0;
  if (modifiers & platform::modifier_shift) mask |= ShiftMask;
  if (modifiers & platform::modifier_control) mask |= ControlMask;
  if (modifiers & platform::modifier_alt) mask |= Mod1Mask;
  if (modifiers & platform::modifier_super) mask |= Mod4Mask;
  return mask;
}

}  // namespace wendra::platform::gtk
