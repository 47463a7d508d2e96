#include "platform/page/page_scripts.hpp"

namespace wendra::platform {

namespace {

// The shell delivers an event by calling dispatch(event, payload) in the pages that subscribed to
// it; __dispatch exposes it to shells that evaluate a call in the page.
constexpr const char* bridge_source = R"JS((() => {
  if (window.__WENDRA__ || window.top !== window) return;
  const label = __LABEL__;
  const listeners = new Set();
  const pending = new Map();
  let nextCall = 1;
  const asError = (e) => (e instanceof Error ? e : new Error(String(e)));
  const settle = (answer) => {
    if (!answer || typeof answer !== 'object') return;
    const call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (answer.ok) call.resolve(answer.value === undefined ? null : answer.value);
    else call.reject(new Error(String(answer.error)));
  };
  const dispatch = (event, payload) => {
    for (const entry of Array.from(listeners)) {
      if (entry.event !== event) continue;
      try { entry.handler(payload); } catch (e) { console.error(e); }
    }
  };
__TRANSPORT__
  const invoke = (cmd, args) => {
    const id = nextCall++;
    const message = { id, cmd: String(cmd), args: args === undefined ? {} : args };
    let text;
    try {
      text = JSON.stringify(message);
    } catch (e) {
      return Promise.reject(asError(e));
    }
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      let sent = false;
      try {
        sent = post(message, text);
      } catch (e) {
        pending.delete(id);
        reject(asError(e));
        return;
      }
      // Not taken up: this document has no channel to the shell.
      if (!sent && pending.has(id)) {
        pending.delete(id);
        reject(new Error('no native bridge'));
      }
    });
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
  if (window.top !== window) return;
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

// Calls leave as web messages; answers and events come back as web messages.
constexpr const char* web_message_transport = R"JS(  const webview = window.chrome && window.chrome.webview;
  if (webview) {
    webview.addEventListener('message', (event) => {
      const message = event.data;
      if (!message || typeof message !== 'object') return;
      if (message.kind === 'answer') settle(message);
      else if (message.kind === 'event') dispatch(message.event, message.payload);
    });
  }
  const post = (message) => {
    if (!webview) return false;
    webview.postMessage(message);
    return true;
  };)JS";

void fill_in(std::string& source, std::string_view name, std::string_view value) {
  source.replace(source.find(name), name.size(), value);
}

}  // namespace

std::string script_literal(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string page_bridge_script(const std::string& label, std::string_view transport) {
  std::string source = bridge_source;
  fill_in(source, "__LABEL__", script_literal(Json(label)));
  fill_in(source, "__TRANSPORT__", transport);
  return source;
}

std::string web_message_bridge_script(const std::string& label) {
  return page_bridge_script(label, web_message_transport);
}

std::string link_click_script() { return link_click_source; }

bool wants_link_click_script(const Builder& builder) {
  for (const auto& plugin : builder.plugins) {
    if (plugin.name == "opener" && plugin.link_click_script) return true;
  }
  return false;
}

}  // namespace wendra::platform
