#pragma once
// The capture combination: registered at start-up, and the only one the capture handler acts on.
#include "platform/types.hpp"

namespace wendra {

// Control+Shift+T.
inline constexpr platform::Shortcut capture_shortcut{platform::modifier_control | platform::modifier_shift,
                                                     platform::KeyCode::KeyT};

}  // namespace wendra
