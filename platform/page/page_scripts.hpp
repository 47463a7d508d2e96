#pragma once
// The scripts the shells inject into every page before its own scripts run: the page's bridge
// (`window.__WENDRA__`) and the URL opener's link-click script. Only the bridge's transport, how a
// call leaves the page and its answer comes back, differs between the shells.
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "platform/types.hpp"

namespace wendra::platform {

// window.__WENDRA__ for the window `label`: its label, command calls (a promise resolved with the
// reply or rejected with an Error carrying the refusal), event subscriptions, and the drag regions.
// Top frame only: in a frame it does nothing. `transport` is a script run inside the bridge that
// defines `post(message, text)`, which sends one call (the object and its JSON text) and says
// whether it went out, and hands every answer ({id, ok, value | error}) to `settle(answer)`; events
// reach `dispatch(event, payload)`.
std::string page_bridge_script(const std::string& label, std::string_view transport);

// The bridge over a web view's web messages (window.chrome.webview): a call goes out as the
// message {id, cmd, args}; the shell answers {kind: "answer", id, ok, value | error} and sends
// events as {kind: "event", event, payload}.
std::string web_message_bridge_script(const std::string& label);

// A primary-button click on a link that opens in a new window and uses a web, mail or telephone
// scheme: "plugin:opener|open_url" opens it instead of the view.
std::string link_click_script();
// True when the builder's URL opener asks for the link-click script.
bool wants_link_click_script(const Builder& builder);

// The JSON text of `value` inside a script (invalid UTF-8 replaced).
std::string script_literal(const Json& value);

}  // namespace wendra::platform
