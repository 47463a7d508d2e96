// The POSIX end of an update: the verified file replaces the running program's file in one step.
#include "platform/backend.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/program_file.hpp"

namespace wendra::platform {

Result<Unit> install_update(Backend& backend, const Update& update, const std::string& file) {
  auto target = update.options.install_path ? update.options.install_path : running_program_path();
  if (!target) {
    backend.print_line("Update not installed: the program file cannot be found");
    return Result<Unit>::failure("the program file cannot be found");
  }
  Result<Unit> replaced = replace_program_file(*target, file);
  if (!replaced) backend.print_line("Update not installed: " + replaced.error());
  return replaced;
}

}  // namespace wendra::platform
