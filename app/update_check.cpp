/*
 * Runs the start-up update check: it reads the updater settings from the context, looks for a
 * version newer than the package's, downloads it and restarts the app.
 */
#include "app/update_check.hpp"

#include <string>
#include <utility>

#include "platform/shell.hpp"

namespace wendra {

void check_for_update(platform::AppHandle app) { check_for_update_with(std::move(app), platform::UpdaterOptions{}); }

// Every failure ends the check without a message; the program runs on in its current version.
void check_for_update_with(platform::AppHandle app, const platform::UpdaterOptions& options) {
  if (!app.context || !app.backend) return;
  auto entry = app.context->plugin_config.find("updater");
  if (entry == app.context->plugin_config.end()) return;
  auto config = platform::read_updater_config(entry->second);
  if (!config) return;

  auto found = platform::find_update(config.value(), app.context->package.version, options);
  // The check ends here in two cases: the lookup returned an error, or it succeeded but found no
  // update.
  if (!found || !found.value()) return;
  const platform::Update& update = *found.value();

  app.backend->print_line("Update available: " + update.version);
  auto installed = platform::download_update(*app.backend, update, {}, {});
  if (!installed) return;
  platform::restart_app(app);
}

}  // namespace wendra
