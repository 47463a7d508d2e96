// Events to pages: a web message ({kind: "event", event, payload}) to each page that subscribed
// to the event, in the order emitted. A page from elsewhere cannot subscribe, so it hears nothing.
#include "platform/win32/shell_state.hpp"
#include "platform/win32/text_encoding.hpp"

namespace wendra::platform::win32 {

namespace {

bool page_listens(ShellState& state, const std::string& label, const std::string& event) {
  std::lock_guard guard(state.mutex);
  for (const auto& [id, subscription] : state.subscriptions) {
    if (subscription.first == label && subscription.second == event) return true;
  }
  return false;
}

}  // namespace

void emit_to_page(PageWindow& page, const std::string& event, const Json& payload) {
  if (!page.view || !page_listens(*page.shell, page.label, event)) return;
  Json message{{"kind", "event"}, {"event", event}, {"payload", payload}};
  page.view->PostWebMessageAsJson(to_utf16(to_json_text(message)).c_str());
}

void emit_to_every_page(ShellState& state, const std::string& event, const Json& payload) {
  std::vector<std::string> labels = state.window_order;
  for (const auto& label : labels) {
    if (auto* page = find_page_window(state, label)) emit_to_page(*page, event, payload);
  }
}

void forget_subscriptions(ShellState& state, const std::string& label) {
  std::lock_guard guard(state.mutex);
  for (auto it = state.subscriptions.begin(); it != state.subscriptions.end();) {
    it = it->second.first == label ? state.subscriptions.erase(it) : std::next(it);
  }
}

}  // namespace wendra::platform::win32
