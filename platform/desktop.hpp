#pragma once
// Other programs' windows: the one in front, and bringing one back to the front.
#include "platform/types.hpp"

namespace wendra::platform {

WindowHandle foreground_window();
// Restores a minimised or maximised window to its normal size and place.
bool restore_window(WindowHandle window);
bool set_foreground_window(WindowHandle window);
// True for a top-level window of this program.
bool is_own_window(WindowHandle window);

}  // namespace wendra::platform
