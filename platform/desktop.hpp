#pragma once
// Other programs' windows: the one in front, and bringing one back to the front.
#include "platform/types.hpp"

namespace wendra::platform {

WindowHandle foreground_window();
// Restores a minimised or maximised window to its normal size and place.
[[nodiscard]] bool restore_window(WindowHandle window);
[[nodiscard]] bool set_foreground_window(WindowHandle window);
// True for a top-level window of this program.
[[nodiscard]] bool is_own_window(WindowHandle window);

}  // namespace wendra::platform
