// The scripts injected into every page before its own scripts run.
#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

namespace {

// window.__WENDRA__: the window's label, command calls answered through the "wendra" message
// handler (a promise resolved with the reply or rejected with an Error carrying the refusal),
// and event subscriptions. The shell delivers an event by calling __dispatch(event, payload) in
// the pages that subscribed to it.
constexpr const char* bridge_source = R"JS((() => {
  if (window.__WENDRA__) return;
  const label = __LABEL__;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.wendra;
  const listeners = new Set();
  const asError = (e) => (e instanceof Error ? e : new Error(String(e)));
  const invoke = (cmd, args) => {
    if (!channel) return Promise.reject(new Error('no native bridge'));
    let message;
    try {
      message = { cmd: String(cmd), args: args === undefined ? {} : JSON.parse(JSON.stringify(args)) };
    } catch (e) {
      return Promise.reject(asError(e));
    }
    return channel.postMessage(message).then((value) => value, (e) => { throw asError(e); });
  };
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

}  // namespace

std::string page_bridge_script(const std::string& label) {
  std::string source = bridge_source;
  source.replace(source.find("__LABEL__"), 9, as_json_text(Json(label)));
  return source;
}

std::string link_click_script() { return link_click_source; }

std::string dispatch_script(const std::string& event, const Json& payload) {
  return "window.__WENDRA__&&window.__WENDRA__.__dispatch(" + as_json_text(Json(event)) + "," +
         as_json_text(payload) + ");";
}

}  // namespace wendra::platform::gtk
