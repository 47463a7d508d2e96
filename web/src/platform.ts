// The page's only way to the native side. The desktop shell injects
// `window.__WENDRA__` before any page script runs; in a plain browser it is
// absent and these operations fall back to harmless answers, so the page can
// be developed and tested there.

export interface NativeBridge {
  invoke(cmd: string, args: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  label: string;
}

declare global {
  interface Window {
    __WENDRA__?: NativeBridge;
  }
}

export interface PageWindow {
  label: string;
  show(): Promise<unknown>;
  setFocus(): Promise<unknown>;
}

const DEEP_LINK_EVENT = 'deep-link://new-url';

function bridge(): NativeBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__WENDRA__;
}

function no_bridge(what: string): Promise<never> {
  return Promise.reject(new Error(`${what}: no native bridge`));
}

/** Calls a native command by name; own commands have plain names, platform ones "plugin:<module>|<command>". */
export function invoke_command<T = unknown>(name: string, args: object = {}): Promise<T> {
  const native = bridge();
  if (!native) return no_bridge(name);
  return native.invoke(name, args) as Promise<T>;
}

/** Subscribes to a native event; resolves with the function that ends the subscription. */
export function listen_event<T = unknown>(
  name: string,
  handler: (payload: T) => void,
): Promise<() => void> {
  const native = bridge();
  if (!native) return Promise.resolve(() => {});
  return native.listen(name, handler as (payload: unknown) => void);
}

export function current_window(): PageWindow {
  const native = bridge();
  const label = native && typeof native.label === 'string' ? native.label : 'main';
  return {
    label,
    show: () => invoke_command('plugin:window|show', { label }),
    setFocus: () => invoke_command('plugin:window|set_focus', { label }),
  };
}

export function open_external_url(url: string): Promise<unknown> {
  return invoke_command('plugin:opener|open_url', { url });
}

/** Subscribes to links of the program's own URL scheme; the handler gets the list of link texts. */
export function on_deep_link(handler: (urls: string[]) => void): Promise<() => void> {
  return listen_event<unknown>(DEEP_LINK_EVENT, (payload) => {
    const urls = Array.isArray(payload) ? payload.filter((u): u is string => typeof u === 'string') : [];
    handler(urls);
  });
}
