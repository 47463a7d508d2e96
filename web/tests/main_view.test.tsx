import { describe, expect, it } from 'vitest';
import { act, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { MainView } from '../src/views/MainView';
import { greetingName } from '../src/views/HomeScreen';
import { installBridge, installService, type Reply } from './doubles';
import { BROWSER_SIGN_IN_KEY, HAND_BACK_WINDOW_MS } from '../src/logic/hand_back';

const USER = { email: 'demo@wendra.app', name: 'Demo Wendra', id: 'u 1' };
const ACME = { id: 'org/1', name: 'Acme', role: 'admin' };
const BETA = { id: 'org-2', name: 'Beta', role: 'member' };

function signedInService(extra: Record<string, any> = {}) {
  localStorage.setItem('wendra_session_token', 'tok');
  return installService({
    'GET /api/session': { json: { user: USER } },
    'GET /api/organizations': { json: { organizations: [ACME, BETA] } },
    'GET /api/commands?orgId=org%2F1': {
      json: { commands: [{ id: 'c1', trigger: 'ola', template: 'Olá {nome}', category: 'x', extra: 1 }] },
    },
    'GET /api/commands?orgId=org-2': { json: { commands: [] } },
    'GET /api/history': { json: { history: [] } },
    'GET /api/brand-dna': { json: {} },
    'GET /': { text: 'ok' },
    'POST /api/user/event': { json: {} },
    ...extra,
  });
}

async function renderHome() {
  render(<MainView />);
  await screen.findByText('Olá, Demo');
}

describe('main view start', () => {
  it('shows "Conectando..." and then the login screen when the session is refused', async () => {
    const bridge = installBridge();
    installService({ 'GET /api/session': { status: 401, json: { error: 'no' } } });
    render(<MainView />);
    expect(screen.getByText('Conectando...')).toBeInTheDocument();
    expect(await screen.findByText('A voz da sua marca, em todo lugar')).toBeInTheDocument();
    expect(bridge.ownCalls()).toEqual([]);
  });

  it.each<[string, Reply]>([
    ['2xx without user', { json: { ok: true } }],
    ['a body that is not JSON', { text: '<html>' }],
    ['no answer', 'no-answer'],
  ])('shows the login screen for a session answer with %s', async (_, reply) => {
    installBridge();
    installService({ 'GET /api/session': reply });
    render(<MainView />);
    expect(await screen.findByPlaceholderText('Senha')).toBeInTheDocument();
  });

  it('pushes the session in order and only then shows home with organisation and count', async () => {
    const bridge = installBridge();
    const service = signedInService();
    await renderHome();
    expect(bridge.ownCalls()).toEqual([
      { cmd: 'sync_org', args: { orgId: 'org/1', orgName: 'Acme' } },
      { cmd: 'set_api_url', args: { url: 'http://localhost:3000' } },
      { cmd: 'sync_user', args: { userId: 'u 1' } },
      { cmd: 'sync_token', args: { token: 'tok' } },
      { cmd: 'sync_commands', args: { commands: [{ id: 'c1', trigger: 'ola', template: 'Olá {nome}' }] } },
    ]);
    expect(document.querySelector('.org-badge')).toHaveTextContent('Acme▾');
    expect(document.querySelector('.commands-count')).toHaveTextContent('1');
    expect(document.querySelector('.status-org')).toHaveTextContent('Acme');
    expect(screen.getByText('· Personalidade da Marca ativa')).toBeInTheDocument();
    expect(service.requests[0].headers.get('authorization')).toBe('Bearer tok');
    expect(service.find('GET', '/api/organizations?userId=u%201')).toHaveLength(1);
    await waitFor(() => expect(localStorage.getItem('wendra_app_installed_u 1')).toBe('1'));
    const [event] = service.find('POST', '/api/user/event');
    expect(event.rawBody).toBe('{"event":"app_installed","properties":{"org_id":"org/1"}}');
    expect(service.find('GET', '/')[0].credentials).toBe('omit');
    expect(service.find('GET', '/')[0].headers.has('authorization')).toBe(false);
    expect(service.find('GET', '/api/history?orgId=org%2F1&userId=u%201&limit=10')).toHaveLength(1);
  });

  it('skips organisations and commands that are not objects', async () => {
    const bridge = installBridge();
    signedInService({
      'GET /api/organizations': { json: { organizations: [null, 'x', ACME] } },
      'GET /api/commands?orgId=org%2F1': { json: { commands: [null, 7, { id: 'c1', trigger: 'ola', template: 'Oi' }, []] } },
    });
    await renderHome();
    expect(document.querySelector('.org-badge')).toHaveTextContent(/^Acme$/);
    expect(document.querySelector('.commands-count')).toHaveTextContent('1');
    expect(bridge.ownCalls().at(-1)).toEqual({ cmd: 'sync_commands', args: { commands: [{ id: 'c1', trigger: 'ola', template: 'Oi' }] } });
  });

  it('reaches home without pushing anything for a user without organisations', async () => {
    const bridge = installBridge();
    signedInService({ 'GET /api/organizations': { json: { organizations: [] } } });
    await renderHome();
    expect(bridge.calls).toEqual([]);
    expect(document.querySelector('.org-badge')).toBeNull();
    expect(document.querySelector('.status-org')).toHaveTextContent('Wendra');
    expect(document.querySelector('.commands-count')).toHaveTextContent('0');
  });

  it('stops pushing at a refused command and still shows home', async () => {
    const bridge = installBridge();
    bridge.refuse.set('set_api_url', 'refused');
    signedInService();
    await renderHome();
    expect(bridge.ownCalls().map((c) => c.cmd)).toEqual(['sync_org', 'set_api_url']);
  });

  it('sends the install event only once per user', async () => {
    installBridge();
    localStorage.setItem('wendra_app_installed_u 1', '1');
    const service = signedInService();
    await renderHome();
    await waitFor(() => expect(service.find('GET', '/')).toHaveLength(1));
    expect(service.find('POST', '/api/user/event')).toHaveLength(0);
  });
});

describe('home screen', () => {
  it('switches organisation from the menu and pushes org, token and commands', async () => {
    const bridge = installBridge();
    signedInService();
    await renderHome();
    const user = userEvent.setup();
    await user.click(document.querySelector('.org-badge')!);
    const items = document.querySelectorAll('.org-menu-item');
    expect([...items].map((i) => i.textContent)).toEqual(['Acme✓', 'Beta']);
    bridge.calls.length = 0;
    await user.click(screen.getByText('Beta'));
    await waitFor(() => expect(document.querySelector('.commands-count')).toHaveTextContent('0'));
    expect(bridge.ownCalls()).toEqual([
      { cmd: 'sync_org', args: { orgId: 'org-2', orgName: 'Beta' } },
      { cmd: 'sync_token', args: { token: 'tok' } },
      { cmd: 'sync_commands', args: { commands: [] } },
    ]);
    expect(document.querySelector('.org-menu')).toBeNull();
    expect(document.querySelector('.org-badge')).toHaveTextContent('Beta');
  });

  it('drops a late commands answer for an organisation that is no longer current', async () => {
    const bridge = installBridge();
    let answerBeta!: (reply: Reply) => void;
    signedInService({
      'GET /api/commands?orgId=org-2': () => new Promise<Reply>((resolve) => (answerBeta = resolve)),
    });
    await renderHome();
    const user = userEvent.setup();
    await user.click(document.querySelector('.org-badge')!);
    await user.click(screen.getByText('Beta'));
    await waitFor(() => expect(answerBeta).toBeDefined());
    await user.click(document.querySelector('.org-badge')!);
    await user.click(document.querySelector('.org-menu-item')!); // Acme
    await waitFor(() => expect(bridge.ownCalls().filter((c) => c.cmd === 'sync_commands')).toHaveLength(2));
    answerBeta({ json: { commands: [{ id: 'b1', trigger: 'b', template: 'B' }, { id: 'b2', trigger: 'c', template: 'C' }] } });
    await new Promise((r) => setTimeout(r, 20));
    const pushes = bridge.ownCalls().filter((c) => c.cmd === 'sync_commands');
    expect(pushes).toHaveLength(2);
    expect(pushes[1].args.commands.map((c: any) => c.id)).toEqual(['c1']);
    expect(document.querySelector('.commands-count')).toHaveTextContent('1');
  });

  it('with one organisation shows no caret and the badge opens nothing', async () => {
    installBridge();
    signedInService({ 'GET /api/organizations': { json: { organizations: [ACME] } } });
    await renderHome();
    expect(document.querySelector('.org-badge')).toHaveTextContent(/^Acme$/);
    await userEvent.setup().click(document.querySelector('.org-badge')!);
    expect(document.querySelector('.org-menu')).toBeNull();
  });

  it('lists the last used commands', async () => {
    installBridge();
    const history = ['a', 'a', 'b', 'c', 'd', 'e'].map((t) => ({ type: 'command', trigger: t, originalText: `texto ${t}` }));
    signedInService({ 'GET /api/history': { json: { history } } });
    await renderHome();
    await screen.findByText('Últimos usados');
    expect([...document.querySelectorAll('.last-used-trigger')].map((e) => e.textContent)).toEqual(['/a', '/b', '/c', '/d']);
  });

  it('shows the brand-profile notice until dismissed and again after a later change', async () => {
    installBridge();
    let updatedAt = '2026-01-01T10:00:00Z';
    signedInService({ 'GET /api/brand-dna': () => ({ json: { updatedAt } }) });
    await renderHome();
    const user = userEvent.setup();
    await screen.findByText('Tom de voz atualizado pelo admin.');
    await user.click(screen.getByRole('button', { name: 'Ok' }));
    expect(screen.queryByText('Tom de voz atualizado pelo admin.')).toBeNull();
    const dismissed = Number(localStorage.getItem('wendra_dna_seen_org/1'));
    expect(dismissed).toBeGreaterThan(Date.parse(updatedAt));

    // A check with the same change time keeps it away; a later change brings it back.
    await user.click(document.querySelector('.org-badge')!);
    await user.click(screen.getAllByText('Acme')[1]);
    await waitFor(() => expect(document.querySelector('.org-menu')).toBeNull());
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByText('Tom de voz atualizado pelo admin.')).toBeNull();
    updatedAt = new Date(dismissed + 60_000).toISOString();
    await user.click(document.querySelector('.org-badge')!);
    await user.click(screen.getAllByText('Acme')[1]);
    expect(await screen.findByText('Tom de voz atualizado pelo admin.')).toBeInTheDocument();
  });

  it('never shows the notice without updatedAt', async () => {
    installBridge();
    const service = signedInService({ 'GET /api/brand-dna': { json: { updatedAt: '' } } });
    await renderHome();
    await waitFor(() => expect(service.find('GET', '/api/brand-dna?orgId=org%2F1')).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByText('Tom de voz atualizado pelo admin.')).toBeNull();
  });

  it('shows the offline status', async () => {
    installBridge();
    signedInService();
    await renderHome();
    act(() => {
      window.dispatchEvent(new Event('offline'));
    });
    expect(screen.getByText('· sem conexão')).toBeInTheDocument();
    expect(document.querySelector('.status-dot')).toHaveClass('status-dot-offline');
  });

  it.each([
    ['Ana Maria', 'Ana'],
    [undefined, 'você'],
    [' Ana', 'você'],
    ['', 'você'],
  ])('greets %j as %j', (name, shown) => {
    expect(greetingName(name)).toBe(shown);
  });
});

describe('fill-variables dialog', () => {
  async function openDialog(template: string, variables: string[]) {
    const bridge = installBridge();
    signedInService();
    await renderHome();
    bridge.calls.length = 0;
    act(() => bridge.emit('fill-variables', { template, variables }));
    await screen.findByText('Preencha as variáveis');
    return bridge;
  }

  // Signed in at home, the user opens the settings screen and a "fill-variables" event arrives there.
  async function fillVariablesOnSettings() {
    const bridge = installBridge();
    signedInService();
    await renderHome();
    const user = userEvent.setup();
    await user.click(screen.getByText('Configurações'));
    act(() => bridge.emit('fill-variables', { template: 'Olá {nome}', variables: ['nome'] }));
    return user;
  }

  it('fills a repeated marker, keeps an untouched one and sends the template as originalText', async () => {
    const template = 'Oi {nome}, {nome}! Pedido {pedido}, total {preco}.';
    const bridge = await openDialog(template, ['nome', 'pedido', 'preco']);
    await waitFor(() => expect(screen.getByPlaceholderText('nome')).toHaveFocus());
    const user = userEvent.setup();
    expect(screen.getByText('{nome}')).toBeInTheDocument();
    await user.type(screen.getByPlaceholderText('nome'), 'Ana');
    await user.type(screen.getByPlaceholderText('preco'), 'R$ 10,00 $&');
    await user.click(screen.getByRole('button', { name: 'Inserir' }));
    expect(bridge.calls).toEqual([
      {
        cmd: 'accept_refactor',
        args: { text: 'Oi Ana, Ana! Pedido {pedido}, total R$ 10,00 $&.', originalText: template },
      },
    ]);
    expect(screen.queryByText('Preencha as variáveis')).toBeNull();
  });

  it('sends the template unchanged when nothing was edited, also with Enter', async () => {
    const bridge = await openDialog('Olá {nome}', ['nome']);
    await userEvent.setup().type(screen.getByPlaceholderText('nome'), '{Enter}');
    expect(bridge.calls).toEqual([{ cmd: 'accept_refactor', args: { text: 'Olá {nome}', originalText: 'Olá {nome}' } }]);
  });

  it('focuses the first field and a second event clears what was typed', async () => {
    const bridge = await openDialog('Olá {nome}', ['nome']);
    await waitFor(() => expect(screen.getByPlaceholderText('nome')).toHaveFocus());
    await userEvent.setup().type(screen.getByPlaceholderText('nome'), 'Ana');
    act(() => bridge.emit('fill-variables', { template: '{a} e {nome}', variables: ['a', 'nome'] }));
    await screen.findByPlaceholderText('a');
    expect(screen.getByPlaceholderText('nome')).toHaveValue('');
  });

  it('is a labelled modal dialog that takes the focus, keeps Tab inside and closes on Escape', async () => {
    const bridge = await openDialog('{a} e {b}', ['a', 'b']);
    const dialog = screen.getByRole('dialog', { name: 'Preencha as variáveis' });
    expect(dialog).toHaveAttribute('aria-modal', 'true');
    expect(dialog.contains(document.activeElement)).toBe(true);
    await waitFor(() => expect(screen.getByLabelText('{a}')).toHaveFocus());
    const user = userEvent.setup();
    await user.tab();
    expect(screen.getByLabelText('{b}')).toHaveFocus();
    await user.tab();
    await user.tab();
    expect(screen.getByRole('button', { name: 'Inserir' })).toHaveFocus();
    await user.tab();
    expect(screen.getByLabelText('{a}')).toHaveFocus();
    await user.tab({ shift: true });
    expect(screen.getByRole('button', { name: 'Inserir' })).toHaveFocus();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(bridge.calls).toEqual([]);
  });

  it('opened on coming back home, takes the focus into the dialog', async () => {
    const user = await fillVariablesOnSettings();
    await user.click(screen.getByText('← Voltar'));
    const dialog = await screen.findByRole('dialog');
    expect(dialog.contains(document.activeElement)).toBe(true);
    await user.tab();
    expect(dialog.contains(document.activeElement)).toBe(true);
  });

  it('"Cancelar" sends nothing', async () => {
    const bridge = await openDialog('Olá {nome}', ['nome']);
    await userEvent.setup().click(screen.getByRole('button', { name: 'Cancelar' }));
    expect(screen.queryByText('Preencha as variáveis')).toBeNull();
    expect(bridge.calls).toEqual([]);
  });

  it('an event on the settings screen opens the dialog after coming back home', async () => {
    const user = await fillVariablesOnSettings();
    expect(screen.queryByText('Preencha as variáveis')).toBeNull();
    await user.click(screen.getByText('← Voltar'));
    expect(await screen.findByText('Preencha as variáveis')).toBeInTheDocument();
  });
});

describe('browser sign-in hand-back', () => {
  function handBackService() {
    return installService({
      'GET /api/session': (request) =>
        request.headers.get('authorization') === 'Bearer from-code' ? { json: { user: USER } } : { status: 401, json: {} },
      'POST /api/auth/desktop/exchange': { json: { token: 'from-code' } },
      'GET /api/organizations': { json: { organizations: [] } },
    });
  }

  it('after "Entrar com Google", shows and focuses the window, exchanges the code and reaches home', async () => {
    const bridge = installBridge();
    const service = handBackService();
    render(<MainView />);
    await screen.findByPlaceholderText('Senha');
    await userEvent.setup().click(screen.getByRole('button', { name: /Entrar com Google/ }));
    bridge.calls.length = 0;
    act(() => bridge.emit('deep-link://new-url', ['https://x.test/', 'wendra://auth?code=c-1']));
    await screen.findByText('Olá, Demo');
    expect(bridge.calls.slice(0, 2).map((c) => c.cmd)).toEqual(['plugin:window|show', 'plugin:window|set_focus']);
    const [exchange] = service.find('POST', '/api/auth/desktop/exchange');
    expect(exchange.rawBody).toBe('{"code":"c-1"}');
    expect(exchange.credentials).toBe('omit');
    expect(localStorage.getItem('wendra_session_token')).toBe('from-code');
    expect(localStorage.getItem(BROWSER_SIGN_IN_KEY)).toBeNull();
  });

  it.each<[string, () => void]>([
    ['no browser sign-in was started', () => {}],
    ['the browser sign-in was started too long ago', () =>
      localStorage.setItem(BROWSER_SIGN_IN_KEY, String(Date.now() - HAND_BACK_WINDOW_MS - 1000))],
    ['the start time lies ahead', () => localStorage.setItem(BROWSER_SIGN_IN_KEY, String(Date.now() + 60_000))],
    ['the mark is no time', () => localStorage.setItem(BROWSER_SIGN_IN_KEY, 'x')],
  ])('ignores a hand-back link when %s', async (_, arrange) => {
    arrange();
    const bridge = installBridge();
    const service = handBackService();
    render(<MainView />);
    await screen.findByPlaceholderText('Senha');
    act(() => bridge.emit('deep-link://new-url', ['wendra://auth?code=other-account']));
    await new Promise((r) => setTimeout(r, 20));
    expect(bridge.calls).toEqual([]);
    expect(service.find('POST', '/api/auth/desktop/exchange')).toHaveLength(0);
    expect(localStorage.getItem('wendra_session_token')).toBeNull();
  });

  it('takes one hand-back per browser sign-in, also one started before the program restarted', async () => {
    // started within the bound, by an earlier run of the page
    localStorage.setItem(BROWSER_SIGN_IN_KEY, String(Date.now() - HAND_BACK_WINDOW_MS + 60_000));
    const bridge = installBridge();
    const service = handBackService();
    render(<MainView />);
    await screen.findByPlaceholderText('Senha');
    act(() => bridge.emit('deep-link://new-url', ['wendra://auth?code=c-1', 'wendra://auth?code=c-2']));
    await screen.findByText('Olá, Demo');
    act(() => bridge.emit('deep-link://new-url', ['wendra://auth?code=c-3']));
    await new Promise((r) => setTimeout(r, 20));
    expect(service.find('POST', '/api/auth/desktop/exchange').map((r) => r.body.code)).toEqual(['c-1']);
  });

  describe('a browser sign-in left unfinished', () => {
    const OTHER = { email: 'intruso@x.test', name: 'Intruso', id: 'u-9' };

    // Email accounts and the code exchange of another account, each answered by its token.
    function accountsService() {
      return installService({
        'GET /api/session': (request) => {
          const auth = request.headers.get('authorization');
          if (auth === 'Bearer tok-email' || auth === 'Bearer tok') return { json: { user: USER } };
          if (auth === 'Bearer from-code') return { json: { user: OTHER } };
          return { status: 401, json: {} };
        },
        'POST /api/auth/sign-in/email': { json: { token: 'tok-email' } },
        'POST /api/auth/sign-up/email': { json: { token: 'tok-email' } },
        'POST /api/auth/desktop/exchange': { json: { token: 'from-code' } },
        'GET /api/organizations': { json: { organizations: [] } },
        'POST /api/logout': { json: {} },
      });
    }

    async function startBrowserSignIn(user: ReturnType<typeof userEvent.setup>) {
      await screen.findByPlaceholderText('Senha');
      await user.click(screen.getByRole('button', { name: /Entrar com Google/ }));
      expect(localStorage.getItem(BROWSER_SIGN_IN_KEY)).not.toBeNull();
    }

    async function submitLogin(user: ReturnType<typeof userEvent.setup>, button: string) {
      if (button === 'Criar conta') {
        await user.click(screen.getByRole('button', { name: 'Criar conta' }));
        await user.type(screen.getByPlaceholderText('Nome'), 'Demo Wendra');
      }
      await user.type(screen.getByPlaceholderText('Email'), 'demo@wendra.app');
      await user.type(screen.getByPlaceholderText('Senha'), 'wendra123');
      await user.click(document.querySelector('.login-btn') as HTMLElement);
    }

    it.each<[string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>]>([
      ['the user signs in by email instead', async (user) => {
        render(<MainView />);
        await startBrowserSignIn(user);
        await submitLogin(user, 'Entrar');
        await screen.findByText('Olá, Demo');
      }],
      ['the user signs up by email instead', async (user) => {
        render(<MainView />);
        await startBrowserSignIn(user);
        await submitLogin(user, 'Criar conta');
        await screen.findByText('Olá, Demo');
      }],
      ['an accepted sign-in is followed by a failed session check', async (user) => {
        installService({
          'GET /api/session': { status: 401, json: {} },
          'POST /api/auth/sign-in/email': { json: { token: 'tok-email' } },
          'POST /api/auth/desktop/exchange': { json: { token: 'from-code' } },
        });
        render(<MainView />);
        await startBrowserSignIn(user);
        await submitLogin(user, 'Entrar');
        await waitFor(() => expect(localStorage.getItem('wendra_session_token')).toBe('tok-email'));
        await waitFor(() => expect(screen.getByRole('button', { name: 'Entrar' })).not.toBeDisabled());
      }],
      ['the stored session is restored at start', async () => {
        localStorage.setItem(BROWSER_SIGN_IN_KEY, String(Date.now()));
        localStorage.setItem('wendra_session_token', 'tok');
        render(<MainView />);
        await screen.findByText('Olá, Demo');
      }],
      ['the user signs out', async (user) => {
        localStorage.setItem('wendra_session_token', 'tok');
        render(<MainView />);
        await screen.findByText('Olá, Demo');
        await user.click(screen.getByText('Configurações'));
        localStorage.setItem(BROWSER_SIGN_IN_KEY, String(Date.now()));
        await user.click(screen.getByRole('button', { name: 'Sair da conta' }));
        await screen.findByPlaceholderText('Senha');
      }],
    ])('takes no hand-back once %s', async (_, arrange) => {
      const bridge = installBridge();
      const service = accountsService();
      await arrange(userEvent.setup());
      const token = localStorage.getItem('wendra_session_token');
      bridge.calls.length = 0;
      // A taken hand-back asks for the window at once, before anything goes out.
      act(() => bridge.emit('deep-link://new-url', ['wendra://auth?code=other-account']));
      expect(bridge.calls).toEqual([]);
      expect(service.find('POST', '/api/auth/desktop/exchange')).toHaveLength(0);
      expect(localStorage.getItem('wendra_session_token')).toBe(token);
      expect(screen.queryByText('Olá, Intruso')).toBeNull();
      expect(localStorage.getItem(BROWSER_SIGN_IN_KEY)).toBeNull();
    });

    it('a hand-back taken pushes its own session to the native side, as a sign-in does', async () => {
      const bridge = installBridge();
      installService({
        'GET /api/session': (request) =>
          request.headers.get('authorization') === 'Bearer from-code'
            ? { json: { user: OTHER } }
            : { status: 401, json: {} },
        'POST /api/auth/desktop/exchange': { json: { token: 'from-code' } },
        'GET /api/organizations?userId=u-9': { json: { organizations: [BETA] } },
        'GET /api/commands?orgId=org-2': { json: { commands: [{ id: 'b1', trigger: 'oi', template: 'Oi' }] } },
        'GET /api/history': { json: { history: [] } },
        'GET /api/brand-dna': { json: {} },
        'GET /': { text: 'ok' },
        'POST /api/user/event': { json: {} },
      });
      render(<MainView />);
      await startBrowserSignIn(userEvent.setup());
      bridge.calls.length = 0;
      act(() => bridge.emit('deep-link://new-url', ['wendra://auth?code=c-1']));
      await screen.findByText('Olá, Intruso');
      await waitFor(() => expect(bridge.ownCalls().map((c) => c.cmd)).toContain('sync_commands'));
      expect(bridge.ownCalls()).toEqual([
        { cmd: 'sync_org', args: { orgId: 'org-2', orgName: 'Beta' } },
        { cmd: 'set_api_url', args: { url: 'http://localhost:3000' } },
        { cmd: 'sync_user', args: { userId: 'u-9' } },
        { cmd: 'sync_token', args: { token: 'from-code' } },
        { cmd: 'sync_commands', args: { commands: [{ id: 'b1', trigger: 'oi', template: 'Oi' }] } },
      ]);
    });
  });

  it('ends silently when the window request is refused', async () => {
    localStorage.setItem(BROWSER_SIGN_IN_KEY, String(Date.now()));
    const bridge = installBridge();
    bridge.refuse.set('plugin:window|show', 'not allowed');
    const service = installService({ 'GET /api/session': { status: 401, json: {} } });
    render(<MainView />);
    await screen.findByPlaceholderText('Senha');
    act(() => bridge.emit('deep-link://new-url', ['wendra://auth?code=c-1']));
    await waitFor(() => expect(bridge.calls.map((c) => c.cmd)).toEqual(['plugin:window|show']));
    await new Promise((r) => setTimeout(r, 20));
    expect(service.find('POST', '/api/auth/desktop/exchange')).toHaveLength(0);
    expect(localStorage.getItem('wendra_session_token')).toBeNull();
  });
});

describe('sign-out', () => {
  it('forgets the organisation state, empties the native session, and the next account sees nothing of it', async () => {
    const bridge = installBridge();
    const history = [{ type: 'command', trigger: 'ola', originalText: 'Olá {nome}' }];
    let signedInAs = 'demo';
    const service = signedInService({
      'GET /api/session': () =>
        signedInAs === 'demo'
          ? { json: { user: USER } }
          : signedInAs === 'ana'
            ? { json: { user: { email: 'ana@x.test', name: 'Ana', id: 'u-2' } } }
            : { status: 401, json: {} },
      'GET /api/organizations?userId=u-2': { json: { organizations: [] } },
      'GET /api/history': { json: { history } },
      'GET /api/brand-dna': { json: { updatedAt: '2026-01-01T10:00:00Z' } },
      'POST /api/logout': { json: {} },
      'POST /api/auth/sign-in/email': () => {
        signedInAs = 'ana';
        return { json: { token: 'tok-ana' } };
      },
    });
    await renderHome();
    await screen.findByText('Últimos usados');
    await screen.findByText('Tom de voz atualizado pelo admin.');
    const user = userEvent.setup();
    await user.click(screen.getByText('Configurações'));
    bridge.calls.length = 0;
    signedInAs = 'nobody';
    await user.click(screen.getByRole('button', { name: 'Sair da conta' }));
    await screen.findByPlaceholderText('Senha');
    expect(bridge.calls).toEqual([
      { cmd: 'sync_token', args: { token: '' } },
      { cmd: 'sync_org', args: { orgId: '', orgName: '' } },
      { cmd: 'sync_commands', args: { commands: [] } },
    ]);
    bridge.calls.length = 0;

    await user.type(screen.getByPlaceholderText('Email'), 'ana@x.test');
    await user.type(screen.getByPlaceholderText('Senha'), 'senha-da-ana');
    await user.click(screen.getByRole('button', { name: 'Entrar' }));
    await screen.findByText('Olá, Ana');
    expect(service.find('GET', '/api/organizations?userId=u-2')).toHaveLength(1);
    expect(bridge.calls).toEqual([]);
    expect(document.querySelector('.org-badge')).toBeNull();
    expect(document.querySelector('.status-org')).toHaveTextContent('Wendra');
    expect(document.querySelector('.commands-count')).toHaveTextContent('0');
    expect(screen.queryByText('Últimos usados')).toBeNull();
    expect(screen.queryByText('Tom de voz atualizado pelo admin.')).toBeNull();
  });
});
