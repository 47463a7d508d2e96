// The page used from the keyboard, at the window's narrowest width, and when the browser
// cannot be opened.
import { afterAll, beforeAll, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { calls, emit, launchBrowser, openWindow, type Browser } from './browser';
import { expectAccessible } from './accessibility';

const DEMO = { email: 'demo@wendra.dev', password: 'wendra-demo' };
const pageUrl = inject('pageUrl');
const apiBase = inject('apiBase');
const controlBase = inject('controlBase');

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

beforeEach(async () => {
  await fetch(`${controlBase}/__control/faults`, { method: 'DELETE' });
  await fetch(`${controlBase}/__control/reset`, { method: 'POST' });
});

async function freshMain(refuse: Record<string, string> = {}): Promise<Page> {
  const page = await openWindow(browser, pageUrl, 'main', refuse);
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.getByPlaceholder('Senha').waitFor();
  return page;
}

async function signIn(page: Page) {
  await page.getByPlaceholder('Email').fill(DEMO.email);
  await page.getByPlaceholder('Senha').fill(DEMO.password);
  await page.getByPlaceholder('Senha').press('Enter');
  await page.getByText('Olá, Demo').waitFor();
}

/** What holds the focus: tag, text or placeholder, so that a failure names it. */
function focused(page: Page): Promise<string> {
  return page.evaluate(() => {
    const e = document.activeElement as HTMLElement | null;
    if (!e || e === document.body) return 'body';
    const name =
      (e as HTMLInputElement).placeholder ||
      e.getAttribute('aria-label') ||
      e.textContent?.trim() ||
      e.querySelector('img')?.alt ||
      '';
    return `${e.tagName.toLowerCase()}: ${name}`;
  });
}

async function token(page: Page): Promise<string> {
  return (await page.evaluate(() => localStorage.getItem('wendra_session_token'))) ?? '';
}

async function addCommand(page: Page, command: object) {
  const response = await fetch(`${apiBase}/api/commands`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${await token(page)}` },
    body: JSON.stringify({ orgId: 'org_acme', category: 'Vendas', description: '', ...command }),
  });
  expect(response.status).toBeLessThan(300);
}

describe('browser sign-in without a browser', () => {
  it('shows that the browser could not be opened in the login screen', async () => {
    const page = await freshMain({ 'plugin:opener|open_url': 'Failed to open url' });
    await page.getByRole('button', { name: 'Entrar com Google' }).click();
    await expect
      .poll(() => page.locator('.login-error').textContent())
      .toBe('Não foi possível abrir o navegador para entrar com Google.');
    expect(await page.getByRole('alert').count()).toBe(1);
    await page.close();
  });
});

describe('the main window at its narrowest', () => {
  it('cuts a long trigger and description with an ellipsis and keeps the badge and the delete button whole', async () => {
    const page = await freshMain();
    await page.setViewportSize({ width: 400, height: 760 });
    await signIn(page);
    const trigger = `pedido${'-muito-longo'.repeat(12)}`;
    await addCommand(page, {
      trigger,
      template: 'Olá {cliente}, seu pedido {pedido} saiu para entrega.',
      description: 'Aviso de entrega com o número do pedido e o nome do cliente',
    });
    await page.getByRole('button', { name: 'Gerenciar' }).click();
    const row = page.locator('.command-row', { hasText: trigger.slice(0, 20) });
    await row.waitFor();
    const boxes = await row.evaluate((r) => {
      const box = (selector: string) => {
        const e = r.querySelector(selector) as HTMLElement;
        const b = e.getBoundingClientRect();
        return { left: b.left, right: b.right, width: b.width, cut: e.scrollWidth > e.clientWidth, ellipsis: getComputedStyle(e).textOverflow };
      };
      const list = r.closest('.commands-list')!.getBoundingClientRect();
      return {
        list: { left: list.left, right: list.right },
        trigger: box('.command-row-trigger'),
        text: box('.command-row-template'),
        badge: box('.command-row-vars'),
        remove: box('.command-row-delete'),
      };
    });
    expect(boxes.trigger.cut).toBe(true);
    expect(boxes.trigger.ellipsis).toBe('ellipsis');
    expect(boxes.text.width).toBeGreaterThanOrEqual(40);
    expect(boxes.text.ellipsis).toBe('ellipsis');
    expect(boxes.badge.cut).toBe(false);
    expect(boxes.remove.cut).toBe(false);
    // side by side, in order, all inside the list
    expect(boxes.trigger.left).toBeGreaterThanOrEqual(boxes.list.left);
    expect(boxes.text.left).toBeGreaterThanOrEqual(boxes.trigger.right);
    expect(boxes.badge.left).toBeGreaterThanOrEqual(boxes.text.right);
    expect(boxes.remove.left).toBeGreaterThanOrEqual(boxes.badge.right);
    expect(boxes.remove.right).toBeLessThanOrEqual(boxes.list.right);
    expect(await row.locator('.command-row-vars').textContent()).toBe('2 var');
    await page.close();
  });
});

describe('keyboard', () => {
  it('closes the organisation menu with Escape and with a press outside it', async () => {
    const page = await freshMain();
    await signIn(page);
    const badge = page.locator('.org-badge');
    await badge.focus();
    await page.keyboard.press('Enter');
    await page.locator('.org-menu').waitFor();
    await expectAccessible(page, 'home, organisation menu');
    await page.keyboard.press('Escape');
    await page.locator('.org-menu').waitFor({ state: 'detached' });
    await expect.poll(() => focused(page)).toBe('button: Acme Moda▾');

    await badge.click();
    await page.locator('.org-menu').waitFor();
    await page.locator('.greeting-sub').click();
    await page.locator('.org-menu').waitFor({ state: 'detached' });
    expect(await page.locator('.org-badge').textContent()).toBe('Acme Moda▾');
    await page.close();
  });

  it('moves the focus to the new content after each action and screen change', async () => {
    const page = await freshMain();
    await signIn(page);
    await expect.poll(() => focused(page)).toBe('h1: Olá, Demo');

    await page.getByRole('button', { name: 'Gerenciar' }).focus();
    await page.keyboard.press('Enter');
    await page.locator('.command-row').first().waitFor();
    await expect.poll(() => focused(page)).toBe('h1: Comandos');

    await page.getByRole('button', { name: '+ Novo' }).focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => focused(page)).toBe('input: Trigger (ex: ola)');
    await page.keyboard.type('teclado');
    await page.getByPlaceholder(/Template do texto expandido/).fill('Texto do teclado');
    await page.getByRole('button', { name: 'Salvar' }).focus();
    await page.keyboard.press('Enter');
    await page.locator('.command-row', { hasText: '/teclado' }).waitFor();
    await expect.poll(() => focused(page)).toBe('button: + Novo');

    await page.getByRole('button', { name: 'Gerar com IA' }).focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => focused(page)).toMatch(/^textarea: Ex: Comandos para equipe/);
    await page.getByRole('button', { name: 'Cancelar' }).focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => focused(page)).toBe('button: Gerar com IA');

    const created = page.locator('.command-row', { hasText: '/teclado' });
    await created.locator('.command-row-delete').focus();
    await page.keyboard.press('Enter');
    await created.waitFor({ state: 'detached' });
    await expect.poll(() => focused(page)).toBe('h1: Comandos');

    await page.getByRole('button', { name: '← Voltar' }).focus();
    await page.keyboard.press('Enter');
    await page.getByText('Olá, Demo').waitFor();
    await expect.poll(() => focused(page)).toBe('h1: Olá, Demo');

    for (const [row, heading] of [
      ['Histórico', 'h1: Histórico'],
      ['Configurações', 'h1: Configurações'],
    ]) {
      await page.locator('.nav-row', { hasText: row }).focus();
      await page.keyboard.press('Enter');
      await expect.poll(() => focused(page)).toBe(heading);
      await page.getByRole('button', { name: '← Voltar' }).focus();
      await page.keyboard.press('Enter');
      await expect.poll(() => focused(page)).toBe('h1: Olá, Demo');
    }

    await page.locator('.nav-row', { hasText: 'Configurações' }).click();
    await page.getByRole('button', { name: 'Sair da conta' }).focus();
    await page.keyboard.press('Enter');
    await page.getByPlaceholder('Senha').waitFor();
    await expect.poll(() => focused(page)).toBe('h1: Wendra');
    await page.close();
  });

  it('discards the preview with Escape and scrolls its long original text from the keyboard', async () => {
    const page = await openWindow(browser, pageUrl, 'preview');
    await page.setViewportSize({ width: 560, height: 420 });
    await page.locator('.preview-container').waitFor();
    const original = Array.from({ length: 80 }, (_, i) => `linha ${i + 1} do texto capturado`).join('\n');
    await emit(page, 'refactor-done', { original, refactored: 'Texto reescrito.' });
    await page.getByRole('button', { name: 'Aceitar e colar' }).waitFor();
    await expectAccessible(page, 'preview, long original');

    const region = page.getByRole('region', { name: 'Original' });
    await page.keyboard.press('Tab');
    await expect.poll(() => focused(page)).toMatch(/^div: linha 1 do texto/);
    const scrolled = () => region.evaluate((e) => e.scrollTop);
    expect(await scrolled()).toBe(0);
    await page.keyboard.press('PageDown');
    await expect.poll(scrolled).toBeGreaterThan(0);

    await page.keyboard.press('Escape');
    expect(await calls(page)).toEqual([{ cmd: 'discard_refactor', args: {} }]);
    await emit(page, 'refactor-error', 'Falhou.');
    await page.keyboard.press('Escape');
    expect(await calls(page)).toEqual([
      { cmd: 'discard_refactor', args: {} },
      { cmd: 'discard_refactor', args: {} },
    ]);
    await page.close();
  });
});

describe('landmarks and headings', () => {
  it('gives the loading screen one main landmark and one level-one heading', async () => {
    const page = await browser.context.newPage();
    // the session check held until the screen has been looked at
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route(`${apiBase}/api/session`, async (route) => {
      await held;
      await route.continue().catch(() => {});
    });
    await page.addInitScript(() => {
      (window as any).__WENDRA__ = { label: 'main', invoke: () => Promise.resolve(null), listen: () => Promise.resolve(() => {}) };
    });
    await page.goto(pageUrl);
    await page.getByText('Conectando...').waitFor();
    expect(await page.locator('main').count()).toBe(1);
    expect(await page.locator('h1').count()).toBe(1);
    await expectAccessible(page, 'loading');
    release();
    await page.close();
  });
});
