#pragma once
// The Windows end of an update: the verified installer is written out and started through the
// Windows shell, and the process ends with exit code 0 without waiting for it; the installer
// puts the new version in place.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace wendra::platform::win32 {

// The installer's arguments for an update: its silent mode, as nobody is asked anything.
std::vector<std::string> update_installer_arguments();

// Writes `installer` to a new file in the temporary folder and opens it with `arguments`
// (ShellExecuteW "open"). Ends the process with exit code 0 once the installer has started;
// returns only on a failure, with its reason.
Result<Unit> hand_off_to_installer(std::string_view installer, const std::vector<std::string>& arguments);

// Runs right before the hand-off ends the process (the tray icon takes itself away with it).
void run_before_handoff_exit(std::function<void()> task);

// Deletes installers an earlier hand-off left in the temporary folder (one still running stays).
void remove_left_installers();

// The command line of `arguments` as CommandLineToArgvW reads it back.
std::wstring quoted_arguments(const std::vector<std::string>& arguments);

}  // namespace wendra::platform::win32
