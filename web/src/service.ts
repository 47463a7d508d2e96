import { API_BASE } from './settings';
import { readSessionToken } from './session_token';

export const JSON_HEADERS = { 'Content-Type': 'application/json' };

/** Service address for a path that begins with "/". */
export function serviceUrl(path: string): string {
  return API_BASE + path;
}

export const enc = encodeURIComponent;

/**
 * Sends one request with the stored session token as bearer and the
 * service's cookies; hands back the response whatever its status.
 */
export function authorizedFetch(url: string, options: RequestInit = {}): Promise<Response> {
  const token = readSessionToken();
  const headers = new Headers(options.headers);
  if (token) headers.set('Authorization', `Bearer ${token}`);
  return fetch(url, { ...options, headers, credentials: 'include' });
}

/** GET of the base address without token or cookies; tells whether the service answers. */
export function probeService(): Promise<Response> {
  return fetch(serviceUrl('/'), { credentials: 'omit' });
}
