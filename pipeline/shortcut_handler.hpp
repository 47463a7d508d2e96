#pragma once
#include "platform/types.hpp"

namespace wendra {

// The capture shortcut's handler: acts on a press of Control+Shift+T only.
void handle_shortcut(const platform::AppHandle& app, const platform::Shortcut& shortcut, platform::ShortcutState state);

}  // namespace wendra
