// The shell's platform commands that a page may call (after the access check): the ones every
// shell carries out, and the path queries.
#include <map>

#include "platform/gtk/platform_queries.hpp"
#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

namespace {

const PlatformCommands<ShellState, PageWindow>& commands() {
  static const PlatformCommands<ShellState, PageWindow> table = [] {
    auto t = common_platform_commands<ShellState, PageWindow>(open_with_default_handler, window_queries(),
                                                              webview_queries());
    for (const auto& [name, query] : path_queries()) {
      t["plugin:path|" + name] = [query](ShellState&, PageWindow&, const Json& args) { return query(args); };
    }
    return t;
  }();
  return table;
}

}  // namespace

std::vector<std::string> provided_platform_commands() {
  std::vector<std::string> keys;
  for (const auto& [key, command] : commands()) keys.push_back(key);
  return keys;
}

void run_platform_command(ShellState& state, PageWindow& page, const std::string& key, const Json& args,
                          const Reply& reply) {
  run_from_table(commands(), state, page, key, args, reply);
}

}  // namespace wendra::platform::gtk
