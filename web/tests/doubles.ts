// Test doubles for the two outside parties of the page: the native bridge and
// the back-end service.
import { vi } from 'vitest';
import { API_BASE } from '../src/settings';

export interface BridgeDouble {
  calls: { cmd: string; args: any }[];
  emit(event: string, payload: unknown): void;
  /** Commands whose calls are refused with this text. */
  refuse: Map<string, string>;
  ownCalls(): { cmd: string; args: any }[];
}

export function installBridge(label = 'main'): BridgeDouble {
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const double: BridgeDouble = {
    calls: [],
    refuse: new Map(),
    emit(event, payload) {
      for (const handler of handlers.get(event) ?? []) handler(payload);
    },
    ownCalls() {
      return double.calls.filter((c) => !c.cmd.startsWith('plugin:'));
    },
  };
  window.__WENDRA__ = {
    label,
    invoke(cmd, args) {
      double.calls.push({ cmd, args });
      const refusal = double.refuse.get(cmd);
      return refusal ? Promise.reject(new Error(refusal)) : Promise.resolve(null);
    },
    listen(event, handler) {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(handler);
      return Promise.resolve(() => handlers.get(event)!.delete(handler));
    },
  };
  return double;
}

export interface SeenRequest {
  method: string;
  path: string;
  headers: Headers;
  credentials: RequestCredentials | undefined;
  body: any;
  rawBody: string | null;
}

export type Reply = { status?: number; json?: unknown; text?: string; contentType?: string } | 'no-answer';
type Route = Reply | ((request: SeenRequest) => Reply | Promise<Reply>);

/**
 * Replaces fetch with a service that answers by "METHOD /path" (query
 * included when the route names one, else matched without it).
 */
export function installService(routes: Record<string, Route>) {
  const requests: SeenRequest[] = [];
  const fetchDouble = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input);
    if (!url.startsWith(API_BASE)) throw new TypeError(`unexpected address ${url}`);
    const path = url.slice(API_BASE.length);
    const method = (init.method ?? 'GET').toUpperCase();
    const rawBody = typeof init.body === 'string' ? init.body : null;
    const request: SeenRequest = {
      method,
      path,
      headers: new Headers(init.headers),
      credentials: init.credentials,
      body: rawBody ? JSON.parse(rawBody) : null,
      rawBody,
    };
    requests.push(request);
    const route = routes[`${method} ${path}`] ?? routes[`${method} ${path.split('?')[0]}`];
    if (route === undefined) return new Response('{"error":"not found"}', { status: 404 });
    const reply = typeof route === 'function' ? await route(request) : route;
    if (reply === 'no-answer') throw new TypeError('Failed to fetch');
    const body = reply.text ?? JSON.stringify(reply.json ?? {});
    return new Response(body, {
      status: reply.status ?? 200,
      headers: { 'Content-Type': reply.contentType ?? 'application/json' },
    });
  });
  vi.stubGlobal('fetch', fetchDouble);
  return {
    requests,
    find: (method: string, path: string) => requests.filter((r) => r.method === method && r.path === path),
  };
}

export const HTML_ERROR_PAGE = {
  status: 502,
  text: '<!doctype html><html><body><h1>502 Bad Gateway</h1></body></html>',
  contentType: 'text/html',
};
