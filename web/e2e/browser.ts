// Headless Chromium with a double of the native bridge: every invoke is kept
// in window.__calls, and window.__emit(event, payload) plays a native event.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';

const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface Browser {
  context: BrowserContext;
  close: () => Promise<void>;
}

export async function launchBrowser(): Promise<Browser> {
  const profile = mkdtempSync(join(tmpdir(), 'wendra-e2e-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 800, height: 760 },
    locale: 'pt-BR',
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

function installBridgeDouble(options: { label: string; refuse: Record<string, string> }) {
  const w = window as any;
  w.__calls = [];
  w.__handlers = {};
  w.__WENDRA__ = {
    label: options.label,
    invoke(cmd: string, args: object) {
      w.__calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
      const refusal = options.refuse[cmd];
      return refusal ? Promise.reject(new Error(refusal)) : Promise.resolve(null);
    },
    listen(event: string, handler: (payload: unknown) => void) {
      (w.__handlers[event] ??= []).push(handler);
      return Promise.resolve(() => {
        w.__handlers[event] = w.__handlers[event].filter((h: unknown) => h !== handler);
      });
    },
  };
  w.__emit = (event: string, payload: unknown) => {
    for (const handler of w.__handlers[event] ?? []) handler(payload);
  };
}

/** A new page of the window `label` with the bridge double in place before the page's script. */
export async function openWindow(
  browser: Browser,
  url: string,
  label = 'main',
  refuse: Record<string, string> = {},
): Promise<Page> {
  const page = await browser.context.newPage();
  await page.addInitScript(installBridgeDouble, { label, refuse });
  await page.goto(url);
  return page;
}

export type Call = { cmd: string; args: any };

export function calls(page: Page): Promise<Call[]> {
  return page.evaluate(() => (window as any).__calls as Call[]);
}

export function ownCalls(page: Page): Promise<Call[]> {
  return calls(page).then((all) => all.filter((c) => !c.cmd.startsWith('plugin:')));
}

export function emit(page: Page, event: string, payload: unknown): Promise<void> {
  return page.evaluate(([e, p]) => (window as any).__emit(e, p), [event, payload] as const);
}
