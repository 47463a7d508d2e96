#pragma once
#include "platform/types.hpp"

namespace wendra {

// The handler of the page's own commands. Returns false for a name that is none of ours (the
// shell then answers "Command {name} not found"); otherwise answers the call exactly once.
bool dispatch_command(platform::CommandCall& call);

}  // namespace wendra
