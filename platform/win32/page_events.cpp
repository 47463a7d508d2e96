// Events to pages: a web message ({kind: "event", event, payload}) to each page that subscribed
// to the event, in the order emitted. A page from elsewhere cannot subscribe, so it hears nothing.
#include "platform/win32/shell_state.hpp"
#include "platform/win32/text_encoding.hpp"

namespace wendra::platform::win32 {

void emit_to_page(PageWindow& page, const std::string& event, const Json& payload) {
  if (!page.view || !page_listens(page.shell->subscriptions, page.label, event)) return;
  Json message{{"kind", "event"}, {"event", event}, {"payload", payload}};
  page.view->PostWebMessageAsJson(to_utf16(to_json_text(message)).c_str());
}

void emit_to_every_page(ShellState& state, const std::string& event, const Json& payload) {
  std::vector<std::string> labels = state.window_order;
  for (const auto& label : labels) {
    if (auto* page = find_page_window(state, label)) emit_to_page(*page, event, payload);
  }
}

}  // namespace wendra::platform::win32
