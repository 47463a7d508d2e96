/*
 * Registers a shortcut through the application handle. A failure carries an error text.
 */
#pragma once
#include "platform/result.hpp"
#include "platform/types.hpp"

namespace wendra::platform {

Result<Unit> register_shortcut(const AppHandle& app, const Shortcut& shortcut);

}  // namespace wendra::platform
