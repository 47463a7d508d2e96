// Placeholder desktop services until the X11 ones land: nothing is grabbed, injected or served.
#include "platform/gtk/desktop_services.hpp"

namespace wendra::platform::gtk {

Result<Unit> grab_hotkey(const Shortcut&, std::function<void(ShortcutState)>) {
  return Result<Unit>::failure("hot key not available");
}
void wait_for_hotkey_release() {}
std::optional<std::string> open_key_injection() { return std::string("key injection not available"); }
bool inject_key(const Key&, KeyDirection) { return false; }
WindowHandle foreground_window() { return 0; }
bool restore_window(WindowHandle) { return false; }
bool activate_window(WindowHandle) { return false; }
std::optional<std::string> read_clipboard_text() { return std::nullopt; }
bool write_clipboard_text(const std::string&) { return false; }
Result<Unit> install_tray_icon(TrayIconSpec, AppHandle) { return Unit{}; }
bool claim_single_instance(const std::string&, const std::optional<std::string>&,
                           std::function<void(std::optional<std::string>)>) {
  return true;
}

}  // namespace wendra::platform::gtk
