#pragma once
// Queries a page may make of its window, its web view and paths.
#include <map>
#include <string>

#include "platform/json.hpp"
#include "platform/page/shell_commands.hpp"

namespace wendra::platform::gtk {

struct ShellState;
struct PageWindow;

using WindowQuery = Json (*)(ShellState&, PageWindow&, const Json&);
using PathQuery = Json (*)(const Json&);

// By command name (the part after "|").
const std::map<std::string, WindowQuery>& window_queries();
const std::map<std::string, WindowQuery>& webview_queries();
const std::map<std::string, PathQuery>& path_queries();

}  // namespace wendra::platform::gtk
