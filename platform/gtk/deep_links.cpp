// Links of the program's own URL scheme: the one the process was started with, and those a
// later start hands over; pages get them as the "deep-link://new-url" event.
#include <fstream>
#include <iterator>

#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

namespace {

std::vector<std::string> schemes(const AppContext& context) {
  std::vector<std::string> found;
  auto config = context.plugin_config.find("deep-link");
  if (config == context.plugin_config.end()) return found;
  const Json& desktop = config->second.value("desktop", Json());
  auto add = [&](const Json& entry) {
    if (!entry.is_object() || !entry.contains("schemes") || !entry["schemes"].is_array()) return;
    for (const auto& scheme : entry["schemes"]) {
      if (scheme.is_string()) found.push_back(scheme.get<std::string>());
    }
  };
  if (desktop.is_array())
    for (const auto& entry : desktop) add(entry);
  else add(desktop);
  return found;
}

}  // namespace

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
    for (const auto& scheme : schemes(context)) {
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
