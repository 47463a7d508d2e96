#pragma once
#include "platform/types.hpp"

namespace wendra {

// The shell's handler of the page's own commands: the bridge's dispatch over the pipeline's
// review and keystroke commands.
platform::CommandHandler page_command_handler();

}  // namespace wendra
