/*
 * Keeps deep links under the DeepLinks mutex. keep_start_link marks the start link pending,
 * take_start_link gives it to the first deep-link subscriber only, and current_links answers
 * queries. hand_over_link replaces the current link and sends it to every page, or shows main when
 * a later start brings none.
 */
#include "platform/deep_links.hpp"

#include "platform/deep_link_schemes.hpp"
#include "platform/shell.hpp"

namespace wendra::platform {

std::optional<std::string> link_from_arguments(const std::vector<std::string>& args, const AppContext& context) {
  // Index 0 is the program's path. The first argument that begins with any scheme plus a colon
  // wins: scheme "myapp" matches "myapp:open".
  for (std::size_t index = 1; index < args.size(); ++index) {
    for (const auto& scheme : deep_link_schemes(context)) {
      if (args[index].rfind(scheme + ":", 0) == 0) return args[index];
    }
  }
  return std::nullopt;
}

void keep_start_link(DeepLinks& links, const std::string& link) {
  std::lock_guard guard(links.mutex);
  links.current = std::vector<std::string>{link};
  links.start_link_pending = true;
}

Json current_links(DeepLinks& links) {
  std::lock_guard guard(links.mutex);
  if (!links.current) return nullptr;
  return Json(*links.current);
}

std::optional<Json> take_start_link(DeepLinks& links, const std::string& event) {
  std::lock_guard guard(links.mutex);
  // A subscription to any other event, or a second deep-link subscriber, gets nothing.
  if (event != deep_link_event || !links.start_link_pending || !links.current) return std::nullopt;
  links.start_link_pending = false;
  return Json(*links.current);
}

void hand_over_link(const AppHandle& app, DeepLinks& links, const std::optional<std::string>& link) {
  if (!link) {
    (void)show_and_focus_window(app, "main");
    return;
  }
  {
    // While the start link still waits for its listener, that listener gets this one instead.
    std::lock_guard guard(links.mutex);
    links.current = std::vector<std::string>{*link};
  }
  (void)emit_to_all_pages(app, deep_link_event, Json::array({*link}));
}

}  // namespace wendra::platform
