// The Windows end of an update: the verified installer is handed to the Windows shell, and the
// process ends once it has started; only a failed hand-off returns.
#include "platform/backend.hpp"
#include "platform/updater/install.hpp"
#include "platform/win32/installer_handoff.hpp"

namespace wendra::platform {

Result<Unit> install_update(Backend& backend, const Update&, const std::string& file) {
  Result<Unit> handed = win32::hand_off_to_installer(file, win32::update_installer_arguments());
  backend.print_line("Update not installed: " + handed.error());
  return handed;
}

}  // namespace wendra::platform
