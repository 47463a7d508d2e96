#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/types.hpp"

namespace wendra::platform {

// Menus are plain records until the tray icon is built from them, so making one cannot fail.
MenuItem make_menu_item(const AppHandle& app, std::string id, std::string text, bool enabled,
                        std::optional<std::string> accelerator);
Menu make_menu(const AppHandle& app, std::vector<MenuItem> items);
// The icon itself is built by the backend: Backend::build_tray_icon.

}  // namespace wendra::platform
