// The scripts injected into every page before its own scripts run: the shared bridge, carried
// between the page's world and the bridge's world by synchronous events on the window.
#include "platform/gtk/shell_state.hpp"
#include "platform/page/page_scripts.hpp"

namespace wendra::platform::gtk {

namespace {

// The page's own world has no message handler: a call is handed, as a JSON text in a synchronous
// event on this window, to the channel script of the bridge's world (below), which marks it sent;
// its answer comes back the same way. Frames have neither script, and no frame can dispatch
// events on another origin's window.
constexpr const char* transport_source = R"JS(  const callEvent = __CALL_EVENT__;
  const answerEvent = __ANSWER_EVENT__;
  window.addEventListener(answerEvent, (event) => {
    let answer;
    try { answer = JSON.parse(event.detail); } catch (e) { return; }
    settle(answer);
  });
  const post = (message, text) => {
    let sent = false;
    const taken = (event) => { if (Number(event.detail) === message.id) sent = true; };
    window.addEventListener(callEvent + '-sent', taken);
    try {
      window.dispatchEvent(new CustomEvent(callEvent, { detail: text }));
    } finally {
      window.removeEventListener(callEvent + '-sent', taken);
    }
    return sent;
  };)JS";

// The bridge's world, top frame only: the one script that can reach the "wendra" message handler.
// It sends each call with the address of the document it was injected into, read before any
// script of the page ran; the page's own scripts cannot reach this world, so neither can they
// change that address, nor post to the handler themselves.
constexpr const char* channel_source = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.wendra;
  if (!handler || window.top !== window) return;
  const documentAddress = String(location.href);
  const callEvent = __CALL_EVENT__;
  const answerEvent = __ANSWER_EVENT__;
  const answer = (id, fields) => {
    window.dispatchEvent(new CustomEvent(answerEvent, { detail: JSON.stringify(Object.assign({ id }, fields)) }));
  };
  window.addEventListener(callEvent, (event) => {
    let call;
    try { call = JSON.parse(event.detail); } catch (e) { return; }
    if (!call || typeof call.id !== 'number' || typeof call.cmd !== 'string') return;
    window.dispatchEvent(new CustomEvent(callEvent + '-sent', { detail: String(call.id) }));
    let sent;
    try {
      sent = handler.postMessage({ cmd: call.cmd, args: call.args, document: documentAddress });
    } catch (e) {
      answer(call.id, { ok: false, error: String(e && e.message) });
      return;
    }
    sent.then((value) => answer(call.id, { ok: true, value: value === undefined ? null : value }),
              (e) => answer(call.id, { ok: false, error: String(e && e.message !== undefined ? e.message : e) }));
  });
})();)JS";

void fill_in(std::string& source, const std::string& name, const std::string& value) {
  source.replace(source.find(name), name.size(), script_literal(Json(value)));
}

// Names of the events between the two worlds.
constexpr const char* call_event = "wendra-bridge-call";
constexpr const char* answer_event = "wendra-bridge-answer";

std::string with_event_names(std::string source) {
  fill_in(source, "__CALL_EVENT__", call_event);
  fill_in(source, "__ANSWER_EVENT__", answer_event);
  return source;
}

}  // namespace

std::string page_bridge_script(const std::string& label) {
  return platform::page_bridge_script(label, with_event_names(transport_source));
}

std::string page_channel_script() { return with_event_names(channel_source); }

std::string dispatch_script(const std::string& event, const Json& payload) {
  return "window.__WENDRA__&&window.__WENDRA__.__dispatch(" + script_literal(Json(event)) + "," +
         script_literal(payload) + ");";
}

}  // namespace wendra::platform::gtk
