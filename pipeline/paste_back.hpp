#pragma once
#include "platform/types.hpp"

namespace wendra {

// Brings the target window back (restored, in front), waits 100 ms and sends Control+V.
// Does nothing for target window 0.
void restore_and_paste(const platform::AppHandle& app, platform::WindowHandle target_window);

}  // namespace wendra
