import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { LoginScreen } from '../src/views/LoginScreen';
import { HTML_ERROR_PAGE, installBridge, installService, type Reply } from './doubles';
import { BROWSER_SIGN_IN_KEY } from '../src/logic/hand_back';

async function signIn(reply: Reply) {
  const service = installService({ 'POST /api/auth/sign-in/email': reply });
  const onLoginSuccess = vi.fn();
  const user = userEvent.setup();
  render(<LoginScreen onLoginSuccess={onLoginSuccess} />);
  await user.type(screen.getByPlaceholderText('Email'), 'demo@wendra.app');
  await user.type(screen.getByPlaceholderText('Senha'), 'wendra123');
  await user.click(screen.getByRole('button', { name: 'Entrar' }));
  return { service, onLoginSuccess, user };
}

describe('login screen', () => {
  it('shows the sign-in texts and no name field', () => {
    render(<LoginScreen onLoginSuccess={() => {}} />);
    expect(screen.getByText('A voz da sua marca, em todo lugar')).toBeInTheDocument();
    expect(screen.queryByPlaceholderText('Nome')).toBeNull();
    expect(screen.getByText('Não tem uma conta?')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Criar conta' })).toHaveClass('login-toggle-btn');
    expect(screen.getByAltText('Wendra')).toHaveAttribute('src', '/logo-horizontal.svg');
  });

  it('labels its fields, not only with placeholders', async () => {
    render(<LoginScreen onLoginSuccess={() => {}} />);
    expect(screen.getByLabelText('Email')).toHaveAttribute('type', 'email');
    expect(screen.getByLabelText('Senha')).toHaveAttribute('type', 'password');
    await userEvent.setup().click(screen.getByRole('button', { name: 'Criar conta' }));
    expect(screen.getByLabelText('Nome')).toHaveAttribute('type', 'text');
  });

  it('stores the token of an accepted sign-in and calls onLoginSuccess', async () => {
    const { service, onLoginSuccess } = await signIn({ json: { token: 'tok-9' } });
    await waitFor(() => expect(onLoginSuccess).toHaveBeenCalledTimes(1));
    expect(localStorage.getItem('wendra_session_token')).toBe('tok-9');
    const [request] = service.requests;
    expect(request.rawBody).toBe('{"email":"demo@wendra.app","password":"wendra123"}');
    expect(request.headers.get('content-type')).toBe('application/json');
    expect(request.credentials).toBe('include');
    expect(screen.getByRole('button', { name: 'Entrar' })).not.toBeDisabled();
  });

  it('calls onLoginSuccess for an accepted answer without a token and stores nothing', async () => {
    const { onLoginSuccess } = await signIn({ json: { ok: true } });
    await waitFor(() => expect(onLoginSuccess).toHaveBeenCalled());
    expect(localStorage.getItem('wendra_session_token')).toBeNull();
  });

  it.each<[string, Reply, string]>([
    ['the service message', { status: 401, json: { message: 'Senha incorreta' } }, 'Senha incorreta'],
    ['the generic text without message', { status: 401, json: { error: 'x' } }, 'Erro ao autenticar. Tente novamente.'],
    ['the generic text for an empty message', { status: 400, json: { message: '' } }, 'Erro ao autenticar. Tente novamente.'],
    ['the connection text for an HTML error page', HTML_ERROR_PAGE, 'Não foi possível conectar ao servidor.'],
    ['the connection text without an answer', 'no-answer', 'Não foi possível conectar ao servidor.'],
    ['the connection text for a 200 that is not JSON', { status: 200, text: 'ok' }, 'Não foi possível conectar ao servidor.'],
  ])('a failed sign-in shows %s', async (_, reply, message) => {
    const { onLoginSuccess } = await signIn(reply);
    expect(await screen.findByText(message)).toHaveClass('login-error');
    expect(onLoginSuccess).not.toHaveBeenCalled();
    expect(localStorage.getItem('wendra_session_token')).toBeNull();
    expect(screen.getByPlaceholderText('Email')).toHaveValue('demo@wendra.app');
  });

  it('signs up with name, keeps typed texts across mode switches and clears the error', async () => {
    const service = installService({
      'POST /api/auth/sign-in/email': { status: 401, json: { message: 'Falhou' } },
      'POST /api/auth/sign-up/email': { json: { token: 'new' } },
    });
    const onLoginSuccess = vi.fn();
    const user = userEvent.setup();
    render(<LoginScreen onLoginSuccess={onLoginSuccess} />);
    await user.type(screen.getByPlaceholderText('Email'), 'ana@x.com');
    await user.type(screen.getByPlaceholderText('Senha'), '12345678');
    await user.click(screen.getByRole('button', { name: 'Entrar' }));
    await screen.findByText('Falhou');

    await user.click(screen.getByRole('button', { name: 'Criar conta' }));
    expect(screen.queryByText('Falhou')).toBeNull();
    expect(screen.getByText('Crie sua conta para começar')).toBeInTheDocument();
    expect(screen.getByText('Já tem uma conta?')).toBeInTheDocument();
    await user.type(screen.getByPlaceholderText('Nome'), 'Ana Souza');
    await user.click(screen.getByRole('button', { name: 'Entrar' })); // back to sign-in
    await user.click(screen.getByRole('button', { name: 'Criar conta' })); // and to sign-up again
    expect(screen.getByPlaceholderText('Nome')).toHaveValue('Ana Souza');
    expect(screen.getByPlaceholderText('Email')).toHaveValue('ana@x.com');

    const submit = document.querySelector('.login-btn') as HTMLButtonElement;
    expect(submit).toHaveTextContent('Criar conta');
    await user.click(submit);
    await waitFor(() => expect(onLoginSuccess).toHaveBeenCalled());
    expect(service.find('POST', '/api/auth/sign-up/email')[0].rawBody).toBe(
      '{"email":"ana@x.com","password":"12345678","name":"Ana Souza"}',
    );
  });

  it('disables the button and reads "Carregando..." while the request is out', async () => {
    let answer!: (reply: Reply) => void;
    installService({ 'POST /api/auth/sign-in/email': () => new Promise<Reply>((r) => (answer = r)) });
    const user = userEvent.setup();
    render(<LoginScreen onLoginSuccess={() => {}} />);
    await user.type(screen.getByPlaceholderText('Email'), 'a@b.co');
    await user.type(screen.getByPlaceholderText('Senha'), '12345678');
    await user.click(screen.getByRole('button', { name: 'Entrar' }));
    const busy = await screen.findByRole('button', { name: 'Carregando...' });
    expect(busy).toBeDisabled();
    answer({ status: 401, json: {} });
    expect(await screen.findByRole('button', { name: 'Entrar' })).not.toBeDisabled();
  });

  it.each<[string, Reply, boolean]>([
    ['an accepted sign-in ends', { json: { token: 'tok-9' } }, false],
    ['a refused sign-in keeps', { status: 401, json: { message: 'Senha incorreta' } }, true],
    ['a sign-in without an answer keeps', 'no-answer', true],
  ])('%s a browser sign-in started before it', async (_, reply, kept) => {
    localStorage.setItem(BROWSER_SIGN_IN_KEY, String(Date.now()));
    const { onLoginSuccess } = await signIn(reply);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Entrar' })).not.toBeDisabled());
    expect(onLoginSuccess).toHaveBeenCalledTimes(kept ? 0 : 1);
    expect(localStorage.getItem(BROWSER_SIGN_IN_KEY) !== null).toBe(kept);
  });

  it('opens the web application\'s desktop sign-in in the browser and notes when', async () => {
    const bridge = installBridge();
    render(<LoginScreen onLoginSuccess={() => {}} />);
    const before = Date.now();
    await userEvent.setup().click(screen.getByRole('button', { name: 'Entrar com Google' }));
    expect(bridge.calls).toEqual([
      { cmd: 'plugin:opener|open_url', args: { url: 'http://localhost:3000/desktop-auth' } },
    ]);
    const started = Number(localStorage.getItem(BROWSER_SIGN_IN_KEY));
    expect(started).toBeGreaterThanOrEqual(before);
    expect(started).toBeLessThanOrEqual(Date.now());
  });
});
