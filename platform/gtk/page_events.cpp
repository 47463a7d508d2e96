// Events to pages: a dispatch call evaluated in each page that subscribed to the event, in the
// order emitted. A page from elsewhere cannot subscribe, so it hears nothing.
#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

void emit_to_page(PageWindow& page, const std::string& event, const Json& payload) {
  if (!page.view || !page_listens(page.shell->subscriptions, page.label, event)) return;
  std::string script = dispatch_script(event, payload);
  webkit_web_view_evaluate_javascript(page.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void emit_to_every_page(ShellState& state, const std::string& event, const Json& payload) {
  std::vector<std::string> labels = state.window_order;
  for (const auto& label : labels) {
    if (auto* page = find_page_window(state, label)) emit_to_page(*page, event, payload);
  }
}

}  // namespace wendra::platform::gtk
