#pragma once
// What a page may ask about the application ("plugin:app|<name>"): its identity from the context.
#include <map>
#include <string>

#include "platform/app_context.hpp"

namespace wendra::platform {

using AppQuery = Json (*)(const AppContext& context);

// By command name (the part after "|").
const std::map<std::string, AppQuery>& app_queries();

}  // namespace wendra::platform
