/*
 * Declares the start-up hook and the tray's menu and click handlers.
 */
#pragma once
#include <optional>
#include <string>

#include "platform/types.hpp"

namespace wendra {

Result<Unit> setup_app(const platform::AppHandle& app);
void handle_menu_event(const platform::AppHandle& app, const platform::MenuEvent& event);
void handle_tray_event(const platform::AppHandle& app, const platform::TrayEvent& event);

}  // namespace wendra
