/*
 * Gives each shell two name-to-function tables, one of window queries and one of web-view queries,
 * whose entries forward to the shell's functions. Each entry is a captureless lambda, so it
 * converts to the plain pointer WindowQuery. The unqualified call inside it is resolved when the
 * table is instantiated for the shell's types. add_window_queries in shell_commands.hpp puts every
 * entry under its module prefix and runs it on the window that target_window_of picks.
 */
#pragma once
// The queries a page may make of its window ("plugin:window|<name>") and of its web view
// ("plugin:webview|<name>"), by name, the same in every shell. A shell defines one function per
// query in its own namespace, over (its state, the target window's record, the arguments); the
// tables find them there by argument-dependent lookup, so the shell's functions must not sit in an
// unnamed namespace. Sizes and positions are physical pixels.
#include <map>
#include <string>

#include "platform/json.hpp"

namespace wendra::platform {

// A plain function pointer, not std::function: every entry is a captureless lambda and carries no
// state.
template <class Shell, class Page>
using WindowQuery = Json (*)(Shell&, Page&, const Json&);

// By command name (the part after "|").
template <class Shell, class Page>
const std::map<std::string, WindowQuery<Shell, Page>>& window_query_table() {
  // Each Shell and Page pair gets its own table, built on first use. A shell lacking any of these
  // functions fails to compile this instantiation rather than failing at run time. Keys mostly
  // match the function names, but "internal_toggle_maximize" calls toggle_maximize.
  static const std::map<std::string, WindowQuery<Shell, Page>> table = {
      {"available_monitors",
       [](Shell& shell, Page& page, const Json& args) { return available_monitors(shell, page, args); }},
      {"current_monitor",
       [](Shell& shell, Page& page, const Json& args) { return current_monitor(shell, page, args); }},
      {"cursor_position",
       [](Shell& shell, Page& page, const Json& args) { return cursor_position(shell, page, args); }},
      {"get_all_windows",
       [](Shell& shell, Page& page, const Json& args) { return get_all_windows(shell, page, args); }},
      {"inner_position", [](Shell& shell, Page& page, const Json& args) { return inner_position(shell, page, args); }},
      {"inner_size", [](Shell& shell, Page& page, const Json& args) { return inner_size(shell, page, args); }},
      {"internal_toggle_maximize",
       [](Shell& shell, Page& page, const Json& args) { return toggle_maximize(shell, page, args); }},
      {"is_always_on_top",
       [](Shell& shell, Page& page, const Json& args) { return is_always_on_top(shell, page, args); }},
      {"is_closable", [](Shell& shell, Page& page, const Json& args) { return is_closable(shell, page, args); }},
      {"is_decorated", [](Shell& shell, Page& page, const Json& args) { return is_decorated(shell, page, args); }},
      {"is_enabled", [](Shell& shell, Page& page, const Json& args) { return is_enabled(shell, page, args); }},
      {"is_focused", [](Shell& shell, Page& page, const Json& args) { return is_focused(shell, page, args); }},
      {"is_fullscreen", [](Shell& shell, Page& page, const Json& args) { return is_fullscreen(shell, page, args); }},
      {"is_maximizable", [](Shell& shell, Page& page, const Json& args) { return is_maximizable(shell, page, args); }},
      {"is_maximized", [](Shell& shell, Page& page, const Json& args) { return is_maximized(shell, page, args); }},
      {"is_minimizable", [](Shell& shell, Page& page, const Json& args) { return is_minimizable(shell, page, args); }},
      {"is_minimized", [](Shell& shell, Page& page, const Json& args) { return is_minimized(shell, page, args); }},
      {"is_resizable", [](Shell& shell, Page& page, const Json& args) { return is_resizable(shell, page, args); }},
      {"is_visible", [](Shell& shell, Page& page, const Json& args) { return is_visible(shell, page, args); }},
      {"monitor_from_point",
       [](Shell& shell, Page& page, const Json& args) { return monitor_from_point(shell, page, args); }},
      {"outer_position", [](Shell& shell, Page& page, const Json& args) { return outer_position(shell, page, args); }},
      {"outer_size", [](Shell& shell, Page& page, const Json& args) { return outer_size(shell, page, args); }},
      {"primary_monitor",
       [](Shell& shell, Page& page, const Json& args) { return primary_monitor(shell, page, args); }},
      {"scale_factor", [](Shell& shell, Page& page, const Json& args) { return scale_factor(shell, page, args); }},
      {"theme", [](Shell& shell, Page& page, const Json& args) { return theme(shell, page, args); }},
      {"title", [](Shell& shell, Page& page, const Json& args) { return title(shell, page, args); }},
  };
  // Returned by reference: the static lives until the process ends, so callers can iterate it at
  // any time.
  return table;
}

// The same pattern for the web view, keyed by the part after "plugin:webview|".
template <class Shell, class Page>
const std::map<std::string, WindowQuery<Shell, Page>>& webview_query_table() {
  // The key "get_all_webviews" calls all_webviews; the other two keys match their functions.
  static const std::map<std::string, WindowQuery<Shell, Page>> table = {
      {"get_all_webviews", [](Shell& shell, Page& page, const Json& args) { return all_webviews(shell, page, args); }},
      {"webview_position",
       [](Shell& shell, Page& page, const Json& args) { return webview_position(shell, page, args); }},
      {"webview_size", [](Shell& shell, Page& page, const Json& args) { return webview_size(shell, page, args); }},
  };
  return table;
}

}  // namespace wendra::platform
