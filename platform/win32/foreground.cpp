// Other programs' windows: the one in front, and bringing one back to the front.
#include "platform/win32/desktop_services.hpp"

namespace wendra::platform::win32 {

namespace {
// WindowHandle carries the HWND's bits, converted both ways by reinterpret_cast.
HWND as_window(WindowHandle window) { return reinterpret_cast<HWND>(window); }
}  // namespace

WindowHandle foreground_window() { return reinterpret_cast<WindowHandle>(GetForegroundWindow()); }

bool is_own_window(WindowHandle window) {
  if (!window || !IsWindow(as_window(window))) return false;
  HWND root = GetAncestor(as_window(window), GA_ROOT);
  DWORD process = 0;
  // When GetAncestor finds no root, the window's own process is checked.
  GetWindowThreadProcessId(root ? root : as_window(window), &process);
  return process == GetCurrentProcessId();
}

bool restore_window(WindowHandle window) {
  if (!window || !IsWindow(as_window(window))) return false;
  // The ShowWindow result reports earlier visibility, not success, so true means only that the
  // handle was a live window.
  ShowWindow(as_window(window), SW_RESTORE);
  return true;
}

bool activate_window(WindowHandle window) {
  if (!window || !IsWindow(as_window(window))) return false;
  // The system may refuse to bring the window to the front, and false is returned then.
  return SetForegroundWindow(as_window(window)) != FALSE;
}

}  // namespace wendra::platform::win32
