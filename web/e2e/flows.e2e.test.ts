import { afterAll, beforeAll, beforeEach, describe, expect, inject, it } from 'vitest';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { calls, emit, launchBrowser, openWindow, ownCalls, type Browser, type Call } from './browser';
import { expectAccessible } from './accessibility';

const DEMO = { email: 'demo@wendra.dev', password: 'wendra-demo' };
const pageUrl = inject('pageUrl');
const apiBase = inject('apiBase');
const controlBase = inject('controlBase');
const screenshots = inject('screenshots');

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

async function shot(page: Page, name: string) {
  await page.screenshot({ path: join(screenshots, `${name}.png`) });
}

/** The main window with nothing stored, on its login screen. */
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
  await page.locator('.login-btn').click();
  await page.getByText('Olá, Demo').waitFor();
}

async function serviceGet(page: Page, path: string) {
  const token = await page.evaluate(() => localStorage.getItem('wendra_session_token'));
  const response = await fetch(apiBase + path, { headers: { Authorization: `Bearer ${token}` } });
  return response.json();
}

const countShown = (page: Page) => page.locator('.commands-count').textContent();

describe('sign-in', () => {
  it('refuses a short password, shows the service message and the connection failure', async () => {
    const page = await freshMain();
    await shot(page, 'login');
    await expectAccessible(page, 'login');
    const signInRequests: string[] = [];
    page.on('request', (r) => r.url().includes('/api/auth/') && signInRequests.push(r.url()));

    await page.getByPlaceholder('Email').fill(DEMO.email);
    await page.getByPlaceholder('Senha').fill('1234567');
    await page.locator('.login-btn').click();
    expect(await page.locator('form').evaluate((f: HTMLFormElement) => f.checkValidity())).toBe(false);
    await page.getByText('Não tem uma conta?').click(); // give a stray request time to show
    expect(signInRequests).toEqual([]);

    await page.getByPlaceholder('Senha').fill('senha-errada');
    await page.locator('.login-btn').click();
    const refused = await fetch(`${apiBase}/api/auth/sign-in/email`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: DEMO.email, password: 'senha-errada' }),
    }).then((r) => r.json());
    expect(refused.message).toBeTruthy();
    await expect.poll(() => page.locator('.login-error').textContent()).toBe(refused.message);
    await shot(page, 'login-error');

    // no answer at all, then an HTML error page from something in between
    const signInUrl = `${apiBase}/api/auth/sign-in/email`;
    await page.route(signInUrl, (route) => route.abort('connectionrefused'));
    await page.locator('.login-btn').click();
    await expect.poll(() => page.locator('.login-error').textContent()).toBe('Não foi possível conectar ao servidor.');
    await page.unroute(signInUrl);
    await page.locator('.login-error').evaluate((e) => (e.textContent = ''));
    await page.route(signInUrl, (route) =>
      route.fulfill({ status: 502, contentType: 'text/html', body: '<html><body>502 Bad Gateway</body></html>' }),
    );
    await page.locator('.login-btn').click();
    await expect.poll(() => page.locator('.login-error').textContent()).toBe('Não foi possível conectar ao servidor.');
    expect(await page.evaluate(() => localStorage.getItem('wendra_session_token'))).toBeNull();
    expect(await ownCalls(page)).toEqual([]);
    await page.close();
  });

  it('signs in with the demo account, pushes the session and shows home; a restart skips the login', async () => {
    const page = await freshMain();
    await signIn(page);
    const token = await page.evaluate(() => localStorage.getItem('wendra_session_token'));
    const { commands } = await serviceGet(page, '/api/commands?orgId=org_acme');
    const pushed = await ownCalls(page);
    expect(pushed.map((c) => c.cmd)).toEqual(['sync_org', 'set_api_url', 'sync_user', 'sync_token', 'sync_commands']);
    expect(pushed[0].args).toEqual({ orgId: 'org_acme', orgName: 'Acme Moda' });
    expect(pushed[1].args).toEqual({ url: apiBase });
    expect(pushed[2].args).toEqual({ userId: 'user_demo' });
    expect(pushed[3].args).toEqual({ token });
    expect(pushed[4].args.commands).toHaveLength(commands.length);
    expect(Object.keys(pushed[4].args.commands[0])).toEqual(['id', 'trigger', 'template']);
    expect(await page.locator('.org-badge').textContent()).toBe('Acme Moda▾');
    expect(await countShown(page)).toBe(String(commands.length));
    await page.getByText('Últimos usados').waitFor();
    await shot(page, 'home');
    await expectAccessible(page, 'home');

    await page.reload();
    await page.getByText('Olá, Demo').waitFor();
    expect(await page.getByPlaceholder('Senha').count()).toBe(0);
    await page.close();
  });

  it('takes the hand-back link of a browser sign-in started here, also across a restart, and no other', async () => {
    const page = await freshMain();
    const answer = await fetch(`${apiBase}/desktop-auth`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams(DEMO).toString(),
      redirect: 'manual',
    });
    const link = answer.headers.get('location')!;
    expect(link).toMatch(/^wendra:\/\/auth\?code=/);
    const exchanges: string[] = [];
    page.on('request', (r) => r.url().endsWith('/api/auth/desktop/exchange') && exchanges.push(r.url()));

    // a link that some other page or program opens, with no sign-in started here
    await emit(page, 'deep-link://new-url', [link]);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
    expect(await calls(page)).toEqual([]);
    expect(exchanges).toEqual([]);
    expect(await page.getByPlaceholder('Senha').count()).toBe(1);

    // started here; the link then starts the program anew
    await page.getByText('Entrar com Google').click();
    await page.reload();
    await page.getByPlaceholder('Senha').waitFor();
    await emit(page, 'deep-link://new-url', ['https://elsewhere.test/', link]);
    await page.getByText('Olá, Demo').waitFor();
    const all = await calls(page);
    expect(all.slice(0, 2)).toEqual([
      { cmd: 'plugin:window|show', args: { label: 'main' } },
      { cmd: 'plugin:window|set_focus', args: { label: 'main' } },
    ]);
    expect(exchanges).toHaveLength(1);
    await page.close();
  });

  it('signs out of one account and signs up another that sees and gets nothing of the first', async () => {
    const page = await freshMain();
    await signIn(page);
    await page.getByText('Últimos usados').waitFor();
    const firstToken = await page.evaluate(() => localStorage.getItem('wendra_session_token'));
    await page.getByText('Configurações').click();
    const before = (await calls(page)).length;
    await page.getByRole('button', { name: 'Sair da conta' }).click();
    await page.getByPlaceholder('Senha').waitFor();
    await expect.poll(async () => (await calls(page)).slice(before)).toEqual([
      { cmd: 'sync_token', args: { token: '' } },
      { cmd: 'sync_org', args: { orgId: '', orgName: '' } },
      { cmd: 'sync_commands', args: { commands: [] } },
    ]);

    const cleared = (await calls(page)).length;
    await page.getByRole('button', { name: 'Criar conta' }).click();
    await page.getByPlaceholder('Nome').fill('Outra Pessoa');
    await page.getByPlaceholder('Email').fill(`outra-${Date.now()}@wendra.dev`);
    await page.getByPlaceholder('Senha').fill('outra-senha-1');
    await page.locator('.login-btn').click();
    await page.getByText('Olá, Outra').waitFor();
    expect(await page.locator('.org-badge').count()).toBe(0);
    expect(await page.locator('.status-org').textContent()).toBe('Wendra');
    expect(await countShown(page)).toBe('0');
    expect(await page.getByText('Últimos usados').count()).toBe(0);
    expect(await page.getByText('Tom de voz atualizado pelo admin.').count()).toBe(0);
    const pushedAfter: Call[] = (await calls(page)).slice(cleared);
    expect(pushedAfter).toEqual([]);
    const everything = JSON.stringify(await calls(page));
    expect(everything.split(firstToken!).length - 1).toBe(1); // only the first sign-in's own push
    await shot(page, 'home-after-sign-out');
    await page.close();
  });

  it('opens the web application\'s sign-in page in the browser', async () => {
    const page = await freshMain();
    await page.getByText('Entrar com Google').click();
    expect(await calls(page)).toEqual([{ cmd: 'plugin:opener|open_url', args: { url: `${apiBase}/desktop-auth` } }]);
    await page.close();
  });
});

describe('signed in', () => {
  let page: Page;

  beforeEach(async () => {
    page = await freshMain();
    await signIn(page);
  });

  it('switches organisation', async () => {
    await page.locator('.org-badge').click();
    await shot(page, 'home-org-menu');
    await page.locator('.org-menu-item', { hasText: 'Loja Beta' }).click();
    await expect.poll(() => page.locator('.org-badge').textContent()).toBe('Loja Beta▾');
    const { commands } = await serviceGet(page, '/api/commands?orgId=org_beta');
    await expect.poll(() => countShown(page)).toBe(String(commands.length));
    const pushed = await ownCalls(page);
    expect(pushed.slice(5).map((c) => c.cmd)).toEqual(['sync_org', 'sync_token', 'sync_commands']);
    expect(pushed[5].args).toEqual({ orgId: 'org_beta', orgName: 'Loja Beta' });
    expect(await page.locator('.status-org').textContent()).toBe('Loja Beta');
    await page.close();
  });

  it('creates, generates and deletes commands as admin, and a member sees none of the controls', async () => {
    await page.getByRole('button', { name: 'Gerenciar' }).click();
    await page.locator('.command-row').first().waitFor();
    const seeded = await page.locator('.command-row').count();
    await shot(page, 'commands-admin');
    await expectAccessible(page, 'commands');
    // the delete button, drawn on hover, shows to the keyboard too
    await page.mouse.move(0, 0);
    const firstDelete = page.locator('.command-row-delete').first();
    const deleteColour = () => firstDelete.evaluate((e) => getComputedStyle(e).color);
    expect(await deleteColour()).toBe('rgba(0, 0, 0, 0)');
    // focused again on each try: a refresh of the list may replace the row under the focus
    await expect
      .poll(async () => {
        await firstDelete.focus();
        return deleteColour();
      })
      .not.toBe('rgba(0, 0, 0, 0)');
    expect(await page.getByRole('button', { name: 'Remover' }).count()).toBe(seeded);
    await firstDelete.blur();

    await page.getByRole('button', { name: '+ Novo' }).click();
    await page.getByPlaceholder('Trigger (ex: ola)').fill('/e2eteste');
    await page.getByPlaceholder('Descrição curta (opcional)').fill('Criado no teste');
    await page.getByPlaceholder(/Template do texto expandido/).fill('Oi {cliente}, tudo certo {cliente}?');
    await shot(page, 'commands-create');
    await expectAccessible(page, 'commands, create form');
    await page.getByRole('button', { name: 'Salvar' }).click();
    const created = page.locator('.command-row', { hasText: '/e2eteste' });
    await created.waitFor();
    expect(await created.locator('.command-row-vars').textContent()).toBe('1 var');

    await page.getByRole('button', { name: 'Gerar com IA' }).first().click();
    await page.getByPlaceholder(/Ex: Comandos para equipe/).fill('Equipe de vendas no WhatsApp');
    await page.getByRole('button', { name: 'Vendas', exact: true }).click();
    await shot(page, 'commands-generate');
    await expectAccessible(page, 'commands, generation panel');
    await page.getByRole('button', { name: 'Gerar comandos' }).click();
    await page.locator('.generate-panel').waitFor({ state: 'detached' });
    const afterGenerate = await page.locator('.command-row').count();
    expect(afterGenerate).toBeGreaterThan(seeded + 1);

    await created.hover();
    await created.locator('.command-row-delete').click();
    await created.waitFor({ state: 'detached' });
    const shown = await page.locator('.command-row').count();
    expect(shown).toBe(afterGenerate - 1);
    const { commands } = await serviceGet(page, '/api/commands?orgId=org_acme');
    expect(commands).toHaveLength(shown);
    await expect.poll(async () => (await ownCalls(page)).filter((c) => c.cmd === 'sync_commands').at(-1)?.args.commands.length).toBe(shown);

    await page.getByText('← Voltar').click();
    await expect.poll(() => countShown(page)).toBe(String(shown));

    // the member organisation: read-only list
    await page.locator('.org-badge').click();
    await page.locator('.org-menu-item', { hasText: 'Loja Beta' }).click();
    await expect.poll(() => page.locator('.org-badge').textContent()).toBe('Loja Beta▾');
    await page.getByRole('button', { name: 'Gerenciar' }).click();
    await page.locator('.commands-loading').waitFor({ state: 'detached' });
    expect(await page.getByRole('button', { name: '+ Novo' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Gerar com IA' }).count()).toBe(0);
    expect(await page.locator('.command-row-delete').count()).toBe(0);
    expect(await page.locator('.command-row', { hasText: '/e2eteste' }).count()).toBe(0);
    await shot(page, 'commands-member');
    await page.close();
  });

  it('shows history with statistics and copies a result', async () => {
    await page.getByText('Histórico').click();
    await page.locator('.stats-row').waitFor();
    const stats = await serviceGet(page, '/api/history/stats?orgId=org_acme');
    expect(await page.locator('.stat-number').allTextContents()).toEqual([
      String(stats.total),
      String(stats.refactors),
      String(stats.commands),
    ]);
    const { history } = await serviceGet(page, '/api/history?orgId=org_acme');
    expect(await page.locator('.history-row').count()).toBe(history.length);
    expect(await page.locator('.history-row-date').first().textContent()).toMatch(/^\d\d\/\d\d,? \d\d:\d\d$/);
    // the copy button, drawn on hover, shows to the keyboard too
    await page.mouse.move(0, 0);
    const lastCopy = page.locator('.history-row-copy').last();
    expect(await lastCopy.evaluate((e) => getComputedStyle(e).opacity)).toBe('0');
    await lastCopy.focus();
    await expect.poll(() => lastCopy.evaluate((e) => getComputedStyle(e).opacity)).toBe('1');
    const row = page.locator('.history-row').first();
    await row.hover();
    await row.locator('.history-row-copy').click();
    expect(await row.locator('.history-row-copy').textContent()).toBe('Copiado');
    await shot(page, 'history');
    await expectAccessible(page, 'history');
    await page.close();
  });

  it('shows the service reachable in settings and signs out', async () => {
    await page.getByText('Configurações').click();
    await page.getByText('Conectado').waitFor();
    expect(await page.locator('.settings-row-value').textContent()).toBe(DEMO.email);
    await shot(page, 'settings');
    await expectAccessible(page, 'settings');
    const pushedBefore = (await calls(page)).length;
    await page.getByRole('button', { name: 'Sair da conta' }).click();
    await page.getByPlaceholder('Senha').waitFor();
    expect(await page.evaluate(() => localStorage.getItem('wendra_session_token'))).toBeNull();
    // the native session is emptied, nothing else is pushed
    await expect.poll(async () => (await calls(page)).slice(pushedBefore).map((c) => c.cmd)).toEqual([
      'sync_token',
      'sync_org',
      'sync_commands',
    ]);

    await page.reload();
    await page.getByPlaceholder('Senha').waitFor();
    await page.close();
  });

  it('asks for placeholder values and hands the filled text to accept_refactor', async () => {
    const template = 'Olá, {nome}! O prazo para {cidade} é de 3 dias, {nome}. Total R$ 10,00';
    await emit(page, 'fill-variables', { template, variables: ['nome', 'cidade'] });
    await page.getByText('Preencha as variáveis').waitFor();
    await page.getByPlaceholder('nome').fill('Ana $1');
    await shot(page, 'fill-variables');
    await expectAccessible(page, 'fill-variables dialog');
    expect(await page.getByRole('dialog', { name: 'Preencha as variáveis' }).getAttribute('aria-modal')).toBe('true');
    await page.getByPlaceholder('nome').press('Enter');
    await page.getByText('Preencha as variáveis').waitFor({ state: 'detached' });
    expect((await ownCalls(page)).at(-1)).toEqual({
      cmd: 'accept_refactor',
      args: { text: 'Olá, Ana $1! O prazo para {cidade} é de 3 dias, Ana $1. Total R$ 10,00', originalText: template },
    });
    await page.close();
  });
});

describe('without the bundled font', () => {
  it('draws the home screen in the fallback fonts', async () => {
    const page = await browser.context.newPage();
    await page.route('**/*.woff2', (route) => route.abort('failed'));
    await page.addInitScript(() => {
      (window as any).__WENDRA__ = { label: 'main', invoke: () => Promise.resolve(null), listen: () => Promise.resolve(() => {}) };
    });
    await page.goto(pageUrl);
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await page.getByPlaceholder('Senha').waitFor();
    await signIn(page);
    await page.evaluate(() => document.fonts.ready);
    expect(await page.evaluate(() => document.fonts.check('600 18px Inter'))).toBe(false);
    await shot(page, 'home-fallback-font');
    await page.close();
  });
});

describe('popup windows', () => {
  it('streams a rewrite in the preview window and accepts it', async () => {
    const page = await openWindow(browser, pageUrl, 'preview');
    await page.locator('.preview-container').waitFor();
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor)).toBe('rgba(0, 0, 0, 0)');
    await emit(page, 'refactor-reset', null);
    for (const chunk of ['Olá', 'Olá, tudo', 'Olá, tudo bem?']) await emit(page, 'refactor-chunk', chunk);
    expect(await page.locator('.preview-panel-refactored .preview-panel-content').textContent()).toBe('Olá, tudo bem?▋');
    await shot(page, 'preview-streaming');
    await expectAccessible(page, 'preview, streaming');
    await emit(page, 'refactor-done', { original: 'oi td bem', refactored: 'Olá, tudo bem?' });
    await page.getByRole('button', { name: 'Aceitar e colar' }).click();
    expect(await calls(page)).toEqual([{ cmd: 'accept_refactor', args: { text: 'Olá, tudo bem?', originalText: 'oi td bem' } }]);
    await shot(page, 'preview-done');
    await expectAccessible(page, 'preview, done');
    await emit(page, 'refactor-error', 'Sem conexão com o servidor. Verifique sua internet.');
    await shot(page, 'preview-error');
    await expectAccessible(page, 'preview, error');
    await page.close();
  });

  it('draws the status strip', async () => {
    const page = await openWindow(browser, pageUrl, 'status');
    await page.setViewportSize({ width: 250, height: 80 });
    await page.getByText('Reescrevendo...').waitFor();
    await emit(page, 'status-chunk', 'x'.repeat(81));
    expect(await page.locator('.status-text').textContent()).toBe(`${'x'.repeat(80)}…`);
    await shot(page, 'status');
    await expectAccessible(page, 'status');
    await page.close();
  });
});
