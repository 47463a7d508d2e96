#pragma once
#include "platform/types.hpp"
#include "platform/updater.hpp"

namespace wendra {

// The one-shot start-up update check; runs as a detached task.
void check_for_update(platform::AppHandle app);

// The same check with the updater's settings given (tests point them at their own server,
// certificate authority and target file).
void check_for_update_with(platform::AppHandle app, const platform::UpdaterOptions& options);

}  // namespace wendra
