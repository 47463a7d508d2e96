#pragma once
// The last step of an update: putting the verified file in place. Each platform has its own way
// (install_posix.cpp replaces the program file, install_windows.cpp starts the installer); the
// build takes the host's.
#include <string>

#include "platform/result.hpp"
#include "platform/updater.hpp"

namespace wendra::platform {

// Installs `update`'s verified `file`. A failure is said on standard output through `backend`
// ("Update not installed: ...") and returned.
[[nodiscard]] Result<Unit> install_update(Backend& backend, const Update& update, const std::string& file);

}  // namespace wendra::platform
