// Placeholder desktop services until the real ones land: no tray icon, no single-instance lock.
#include "platform/gtk/desktop_services.hpp"

namespace wendra::platform::gtk {

Result<Unit> install_tray_icon(TrayIconSpec, AppHandle) { return Unit{}; }
bool claim_single_instance(const std::string&, const std::optional<std::string>&,
                           std::function<void(std::optional<std::string>)>) {
  return true;
}

}  // namespace wendra::platform::gtk
