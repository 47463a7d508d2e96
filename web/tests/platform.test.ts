import { describe, expect, it } from 'vitest';
import { current_window, invoke_command, listen_event, on_deep_link, open_external_url } from '../src/platform';
import { authorizedFetch } from '../src/service';
import { installBridge, installService } from './doubles';

describe('platform operations over the bridge', () => {
  it('passes commands, window requests and URL opening to the bridge', async () => {
    const bridge = installBridge('preview');
    await invoke_command('sync_token', { token: 't' });
    const win = current_window();
    expect(win.label).toBe('preview');
    await win.show();
    await win.setFocus();
    await open_external_url('http://localhost:3000/desktop-auth');
    expect(bridge.calls).toEqual([
      { cmd: 'sync_token', args: { token: 't' } },
      { cmd: 'plugin:window|show', args: { label: 'preview' } },
      { cmd: 'plugin:window|set_focus', args: { label: 'preview' } },
      { cmd: 'plugin:opener|open_url', args: { url: 'http://localhost:3000/desktop-auth' } },
    ]);
  });

  it('hands refusals on as rejections with the refusal text', async () => {
    const bridge = installBridge();
    bridge.refuse.set('plugin:window|show', 'window.show not allowed');
    await expect(current_window().show()).rejects.toThrow('window.show not allowed');
  });

  it('delivers events until unsubscribed, and deep links as lists of texts', async () => {
    const bridge = installBridge();
    const seen: unknown[] = [];
    const stop = await listen_event('refactor-chunk', (p) => seen.push(p));
    const links: string[][] = [];
    await on_deep_link((urls) => links.push(urls));
    bridge.emit('refactor-chunk', 'A');
    stop();
    bridge.emit('refactor-chunk', 'AB');
    bridge.emit('deep-link://new-url', ['wendra://auth?code=1']);
    expect(seen).toEqual(['A']);
    expect(links).toEqual([['wendra://auth?code=1']]);
  });

  it('without a bridge draws the main view and refuses commands harmlessly', async () => {
    expect(current_window().label).toBe('main');
    await expect(invoke_command('sync_token', { token: '' })).rejects.toThrow();
    const stop = await listen_event('x', () => {});
    expect(() => stop()).not.toThrow();
  });
});

describe('authorizedFetch', () => {
  it('sends no Authorization header at all without a stored token, cookies included', async () => {
    const service = installService({ 'GET /api/session': { json: {} } });
    await authorizedFetch('http://localhost:3000/api/session', { credentials: 'omit' });
    const [request] = service.requests;
    expect(request.headers.has('authorization')).toBe(false);
    expect(request.credentials).toBe('include');
  });

  it('replaces a caller\'s Authorization header with the stored token and keeps the others', async () => {
    localStorage.setItem('wendra_session_token', 'tok-1');
    const service = installService({ 'POST /api/x': { status: 500, json: {} } });
    const response = await authorizedFetch('http://localhost:3000/api/x', {
      method: 'POST',
      headers: { authorization: 'Bearer other', 'X-Extra': '1' },
    });
    expect(response.status).toBe(500);
    const [request] = service.requests;
    expect(request.headers.get('authorization')).toBe('Bearer tok-1');
    expect(request.headers.get('x-extra')).toBe('1');
  });
});
