// The shell's platform commands that a page may call (after the access check): the ones every
// shell carries out (events, the URL opener, the deep-link query, the application's identity, the
// window requests and the queries of the windows and their views).
#include "platform/page/shell_commands.hpp"
#include "platform/win32/shell_state.hpp"

namespace wendra::platform::win32 {

void run_platform_command(ShellState& state, PageWindow& page, const std::string& key, const Json& args,
                          const Reply& reply) {
  static const PlatformCommands<ShellState, PageWindow> table =
      common_platform_commands<ShellState, PageWindow>(open_with_default_handler, window_queries(), webview_queries());
  run_from_table(table, state, page, key, args, reply);
}

}  // namespace wendra::platform::win32
