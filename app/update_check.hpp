#pragma once
#include "platform/types.hpp"

namespace wendra {

// The one-shot start-up update check; runs as a detached task.
void check_for_update(platform::AppHandle app);

}  // namespace wendra
