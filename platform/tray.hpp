#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "platform/types.hpp"

namespace wendra::platform {

// Menus are plain records until the tray icon is built from them, so making one cannot fail.
MenuItem make_menu_item(const AppHandle& app, std::string id, std::string text, bool enabled,
                        std::optional<std::string> accelerator);
Menu make_menu(const AppHandle& app, std::vector<MenuItem> items);
Result<Unit> build_tray_icon(const AppHandle& app, TrayIconSettings settings);

}  // namespace wendra::platform
