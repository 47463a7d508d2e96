/*
 * Forwards the registration to the handle's backend and returns its result unchanged.
 */
#include "platform/shortcut.hpp"

#include "platform/backend.hpp"

namespace wendra::platform {

Result<Unit> register_shortcut(const AppHandle& app, const Shortcut& shortcut) {
  return app.backend->register_shortcut(shortcut);
}

}  // namespace wendra::platform
