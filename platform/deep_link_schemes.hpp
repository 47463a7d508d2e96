#pragma once
// The URL schemes the deep-link plug-in is configured for, read from the application context.
#include <string>
#include <vector>

#include "platform/app_context.hpp"

namespace wendra::platform {

std::vector<std::string> deep_link_schemes(const AppContext& context);

}  // namespace wendra::platform
