// The scripts injected into every page before its own scripts run.
#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

namespace {

// window.__WENDRA__: the window's label, command calls (a promise resolved with the reply or
// rejected with an Error carrying the refusal), and event subscriptions. The shell delivers an
// event by calling __dispatch(event, payload) in the pages that subscribed to it.
//
// This script runs in the page's own world, which has no message handler: a call is handed, as a
// JSON text in a synchronous event on this window, to the channel script of the bridge's world
// (below), and its answer comes back the same way. Frames have neither script, and no frame can
// dispatch events on another origin's window.
constexpr const char* bridge_source = R"JS((() => {
  if (window.__WENDRA__) return;
  const label = __LABEL__;
  const callEvent = __CALL_EVENT__;
  const answerEvent = __ANSWER_EVENT__;
  const listeners = new Set();
  const pending = new Map();
  let nextCall = 1;
  const asError = (e) => (e instanceof Error ? e : new Error(String(e)));
  window.addEventListener(answerEvent, (event) => {
    let answer;
    try { answer = JSON.parse(event.detail); } catch (e) { return; }
    const call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (answer.ok) call.resolve(answer.value);
    else call.reject(new Error(String(answer.error)));
  });
  const invoke = (cmd, args) => {
    let detail;
    const id = nextCall++;
    try {
      detail = JSON.stringify({ id, cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(asError(e));
    }
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      window.dispatchEvent(new CustomEvent(callEvent, { detail }));
      // Not taken up: this document has no channel (not the top frame of a page of ours).
      if (pending.get(id) && !pending.get(id).sent) {
        pending.delete(id);
        reject(new Error('no native bridge'));
      }
    });
  };
  window.addEventListener(callEvent + '-sent', (event) => {
    const call = pending.get(Number(event.detail));
    if (call) call.sent = true;
  });
  // A handler hears events from the moment it is asked for: the shell starts sending as soon as
  // it has recorded the subscription, which can be before its answer reaches this page.
  const listen = (event, handler) => {
    const entry = { event: String(event), handler };
    listeners.add(entry);
    return invoke('plugin:event|listen', { event: entry.event, target: { kind: 'Any' } }).then((id) => {
      let ended = false;
      return () => {
        if (ended) return Promise.resolve();
        ended = true;
        listeners.delete(entry);
        return invoke('plugin:event|unlisten', { event: entry.event, eventId: id });
      };
    }, (e) => {
      listeners.delete(entry);
      throw e;
    });
  };
  const dispatch = (event, payload) => {
    for (const entry of Array.from(listeners)) {
      if (entry.event !== event) continue;
      try { entry.handler(payload); } catch (e) { console.error(e); }
    }
  };
  Object.defineProperty(window, '__WENDRA__', {
    value: Object.freeze({ label, invoke, listen, __dispatch: dispatch }),
    writable: false,
    configurable: false,
  });
  // Elements marked as drag regions move their window on a press of the primary button and
  // toggle its maximised state on a double press; refusals are the page's grants and ignored.
  window.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.closest('[data-wendra-drag-region]')) return;
    const command = event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    invoke(command, {}).catch(() => {});
  });
})();)JS";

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

// A primary-button click, not cancelled by the page, without Meta or Alt, on a link with an
// address that opens in a new window (target "_blank", or Ctrl or Shift held) and uses a web,
// mail or telephone scheme: the system's default handler opens it instead of the view.
constexpr const char* link_click_source = R"JS((() => {
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement && node.href);
    if (!link) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let address;
    try { address = new URL(link.href); } catch (e) { return; }
    if (!schemes.includes(address.protocol)) return;
    event.preventDefault();
    window.__WENDRA__.invoke('plugin:opener|open_url', { url: link.href }).catch((e) => console.error(e));
  });
})();)JS";

std::string as_json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void fill_in(std::string& source, const std::string& name, const std::string& value) {
  source.replace(source.find(name), name.size(), as_json_text(Json(value)));
}

// Names of the events between the two worlds.
constexpr const char* call_event = "wendra-bridge-call";
constexpr const char* answer_event = "wendra-bridge-answer";

}  // namespace

std::string page_bridge_script(const std::string& label) {
  std::string source = bridge_source;
  fill_in(source, "__LABEL__", label);
  fill_in(source, "__CALL_EVENT__", call_event);
  fill_in(source, "__ANSWER_EVENT__", answer_event);
  return source;
}

std::string page_channel_script() {
  std::string source = channel_source;
  fill_in(source, "__CALL_EVENT__", call_event);
  fill_in(source, "__ANSWER_EVENT__", answer_event);
  return source;
}

std::string link_click_script() { return link_click_source; }

std::string dispatch_script(const std::string& event, const Json& payload) {
  return "window.__WENDRA__&&window.__WENDRA__.__dispatch(" + as_json_text(Json(event)) + "," + as_json_text(payload) +
         ");";
}

}  // namespace wendra::platform::gtk
