#pragma once
// The desktop services' own X11 connection, for work that may run on any thread (key injection,
// window queries and requests). GDK's connection belongs to the main thread; this one is shared
// by every other caller under a lock.
#include <X11/Xlib.h>

#include <functional>

namespace wendra::platform::gtk {

// Runs `work` with the connection held; false when no display can be opened. X errors raised on
// this connection during `work` are swallowed; `work` learns of them through `take_x_error()`.
bool with_own_display(const std::function<void(Display*)>& work);

// True when an X error arrived on the own connection since the last call (or since the current
// `with_own_display` began); clears the note. Call after XSync.
bool take_x_error();

}  // namespace wendra::platform::gtk
