#pragma once
// Keycode lookups shared by the hot key and the key injection.
#include <X11/Xlib.h>

#include <vector>

#include "platform/types.hpp"

namespace wendra::platform::gtk {

// The physical key of a layer key code (T is the key named AD05 on every layout), 0 if unknown.
::KeyCode keycode_of_key(Display* display, platform::KeyCode key);
// Every keycode whose first keysym is one of `keysyms` (for example both Control keys).
std::vector<::KeyCode> keycodes_of_keysyms(Display* display, const std::vector<KeySym>& keysyms);
// The X modifier mask of a layer modifier set.
unsigned x_modifiers_of(std::uint32_t modifiers);

}  // namespace wendra::platform::gtk
