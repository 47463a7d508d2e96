// The shell's own platform commands that a page may call (after the access check).
#include <filesystem>
#include <map>

#include "platform/gtk/platform_queries.hpp"
#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

namespace {

using Command = std::function<Json(ShellState&, PageWindow&, const Json&)>;

ShellAccess shell_access(ShellState& state, PageWindow& caller) {
  return shell_access_of(state, caller, open_with_default_handler);
}

const std::map<std::string, Command>& commands() {
  static const std::map<std::string, Command> table = [] {
    std::map<std::string, Command> t;
    add_shell_commands(t, shell_access);
    add_window_requests(t);
    add_window_queries(t, "window", window_queries());
    add_window_queries(t, "webview", webview_queries());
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
  auto found = commands().find(key);
  if (found == commands().end()) {
    reply.reject(key + " is not supported by this shell");
    return;
  }
  answer_command(
      key, [&] { return found->second(state, page, args); }, reply);
}

}  // namespace wendra::platform::gtk
