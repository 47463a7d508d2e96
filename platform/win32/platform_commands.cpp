// The shell's platform commands that a page may call (after the access check): the ones every
// shell shares (events, the URL opener, the deep-link query, the application's identity), and
// queries of the windows and their views (window_queries.cpp).
#include <map>

#include "platform/page/shell_commands.hpp"
#include "platform/win32/shell_state.hpp"

namespace wendra::platform::win32 {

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
    return t;
  }();
  return table;
}

}  // namespace

void run_platform_command(ShellState& state, PageWindow& page, const std::string& key, const Json& args,
                          const Reply& reply) {
  auto found = commands().find(key);
  if (found == commands().end()) return reply.reject(key + " is not supported by this shell");
  answer_command(
      key, [&] { return found->second(state, page, args); }, reply);
}

}  // namespace wendra::platform::win32
