/*
 * Forwards each operation on other programs' windows to the current backend, looked up anew for
 * every call, which does the platform's own work.
 */
#include "platform/desktop.hpp"

#include "platform/backend.hpp"

namespace wendra::platform {

WindowHandle foreground_window() { return current_backend()->foreground_window(); }
bool restore_window(WindowHandle window) { return current_backend()->restore_window(window); }
bool set_foreground_window(WindowHandle window) { return current_backend()->set_foreground_window(window); }
bool is_own_window(WindowHandle window) { return current_backend()->is_own_window(window); }

}  // namespace wendra::platform
