// Links of the program's own URL scheme: the one the process was started with, and those a
// later start hands over, given to the pages as every shell gives them.
#include <fstream>
#include <iterator>

#include "platform/deep_links.hpp"
#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

std::vector<std::string> process_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t at = 0; at < all.size();) {
    std::size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

std::optional<std::string> link_from_command_line(const AppContext& context) {
  return link_from_arguments(process_arguments(), context);
}

void hand_over_link(ShellState& state, const std::optional<std::string>& link) {
  ShellState* shell = &state;
  platform::hand_over_link(
      state.deep_links, link,
      HandOverTargets{
          .emit_to_all = [shell](const std::string& event,
                                 const Json& payload) { emit_to_every_page(*shell, event, payload); },
          .show_and_focus_main =
              [shell] {
                show_page_window(*shell, "main");
                focus_page_window(*shell, "main");
              },
      });
}

}  // namespace wendra::platform::gtk
