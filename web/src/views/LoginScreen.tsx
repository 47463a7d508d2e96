import { useState } from 'preact/hooks';
import { JSON_HEADERS, serviceUrl } from '../service';
import { storeSessionToken } from '../session_token';
import { open_external_url } from '../platform';
import { WEB_APP_URL } from '../settings';
import { GoogleMark } from './icons';
import { markBrowserSignInStarted } from '../logic/hand_back';

const AUTH_FAILED = 'Erro ao autenticar. Tente novamente.';
const NO_CONNECTION = 'Não foi possível conectar ao servidor.';
const BROWSER_NOT_OPENED = 'Não foi possível abrir o navegador para entrar com Google.';

type Mode = 'sign-in' | 'sign-up';

export function LoginScreen({ onLoginSuccess }: { onLoginSuccess: () => unknown }) {
  const [mode, setMode] = useState<Mode>('sign-in');
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const signUp = mode === 'sign-up';

  async function submit(event: Event) {
    event.preventDefault();
    setError('');
    setBusy(true);
    const path = signUp ? '/api/auth/sign-up/email' : '/api/auth/sign-in/email';
    const body = signUp ? { email, password, name } : { email, password };
    try {
      const response = await fetch(serviceUrl(path), {
        method: 'POST',
        headers: JSON_HEADERS,
        body: JSON.stringify(body),
        credentials: 'include',
      });
      // The body is read before the status: an HTML error page means the
      // service is not there, whatever its status says.
      const answer = await response.json();
      if (!response.ok) {
        const message = answer && typeof answer.message === 'string' ? answer.message : '';
        setError(message || AUTH_FAILED);
        return;
      }
      if (answer && typeof answer.token === 'string' && answer.token) storeSessionToken(answer.token);
      void onLoginSuccess();
    } catch {
      setError(NO_CONNECTION);
    } finally {
      setBusy(false);
    }
  }

  function toggleMode() {
    setMode(signUp ? 'sign-in' : 'sign-up');
    setError('');
  }

  function signInWithBrowser() {
    markBrowserSignInStarted();
    setError('');
    // Without a browser the sign-in cannot go on: say so where the form's failures show.
    open_external_url(`${WEB_APP_URL}/desktop-auth`).catch(() => setError(BROWSER_NOT_OPENED));
  }

  const submitText = busy ? 'Carregando...' : signUp ? 'Criar conta' : 'Entrar';

  return (
    <main class="login-container">
      <div class="login-card">
        <h1 class="logo-heading">
          <img class="login-logo" src="/logo-horizontal.svg" alt="Wendra" />
        </h1>
        <p class="login-subtitle">
          {signUp ? 'Crie sua conta para começar' : 'A voz da sua marca, em todo lugar'}
        </p>
        <form class="login-form" onSubmit={submit}>
          {signUp && (
            <input
              class="login-input"
              type="text"
              placeholder="Nome"
              aria-label="Nome"
              required
              value={name}
              onInput={(e) => setName(e.currentTarget.value)}
            />
          )}
          <input
            class="login-input"
            type="email"
            placeholder="Email"
            aria-label="Email"
            required
            value={email}
            onInput={(e) => setEmail(e.currentTarget.value)}
          />
          <input
            class="login-input"
            type="password"
            placeholder="Senha"
            aria-label="Senha"
            required
            minLength={8}
            value={password}
            onInput={(e) => setPassword(e.currentTarget.value)}
          />
          {error !== '' && <div class="login-error" role="alert">{error}</div>}
          <button class="login-btn" type="submit" disabled={busy}>
            {submitText}
          </button>
        </form>
        <div class="login-divider">ou</div>
        <button class="login-google-btn" type="button" onClick={signInWithBrowser}>
          <GoogleMark />
          Entrar com Google
        </button>
        <p class="login-toggle">
          {signUp ? 'Já tem uma conta?' : 'Não tem uma conta?'}{' '}
          <button class="login-toggle-btn" type="button" onClick={toggleMode}>
            {signUp ? 'Entrar' : 'Criar conta'}
          </button>
        </p>
      </div>
    </main>
  );
}
