// Links of the program's own URL scheme: the one the process was started with, and those a
// later start hands over; pages get them as the "deep-link://new-url" event.
#include <fstream>
#include <iterator>

#include "platform/deep_link_schemes.hpp"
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
  std::vector<std::string> args = process_arguments();
  for (std::size_t index = 1; index < args.size(); ++index) {
    for (const auto& scheme : deep_link_schemes(context)) {
      if (args[index].rfind(scheme + ":", 0) == 0) return args[index];
    }
  }
  return std::nullopt;
}

void hand_over_link(ShellState& state, const std::optional<std::string>& link) {
  if (!link) {
    // A second start without a link: bring the first one's main window forward.
    show_page_window(state, "main");
    focus_page_window(state, "main");
    return;
  }
  {
    std::lock_guard guard(state.mutex);
    state.current_links = std::vector<std::string>{*link};
  }
  emit_to_every_page(state, deep_link_event, Json::array({*link}));
}

}  // namespace wendra::platform::gtk
