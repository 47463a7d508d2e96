import { useEffect, useRef, useState } from 'preact/hooks';
import { current_window, invoke_command, listen_event, on_deep_link } from '../platform';
import { JSON_HEADERS, serviceUrl } from '../service';
import { storeSessionToken } from '../session_token';
import { fillTemplate } from '../logic/fill_template';
import { handBackCodes, takeBrowserSignIn } from '../logic/hand_back';
import type { LastUsedEntry } from '../logic/last_used';
import {
  clearNativeSession,
  dismissBrandNotice,
  fetchSessionUser,
  loadCommands,
  loadOrganizations,
  switchOrganization,
  type Organization,
  type SessionSink,
  type User,
} from '../session';
import { LoginScreen } from './LoginScreen';
import { HomeScreen } from './HomeScreen';
import { FillVariablesDialog } from './FillVariablesDialog';
import { CommandsScreen } from './CommandsScreen';
import { HistoryScreen } from './HistoryScreen';
import { SettingsScreen } from './SettingsScreen';

type Screen = 'loading' | 'login' | 'home' | 'settings' | 'commands' | 'history';

interface FillRequest {
  template?: unknown;
  variables?: unknown;
}

const FOCUS_DELAY_MS = 50;

export function MainView() {
  const [screen, setScreen] = useState<Screen>('loading');
  const [user, setUser] = useState<User | null>(null);
  const [organizations, setOrganizations] = useState<Organization[]>([]);
  const [currentOrg, setCurrentOrgState] = useState<Organization | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [commandCount, setCommandCount] = useState(0);
  const [lastUsed, setLastUsed] = useState<LastUsedEntry[]>([]);
  const [noticeShown, setNoticeShown] = useState(false);
  const [online, setOnline] = useState(navigator.onLine);
  const [fillText, setFillText] = useState<string | null>(null);
  const [fillVariables, setFillVariables] = useState<string[]>([]);
  const [fillValues, setFillValues] = useState<Map<string, string>>(new Map());

  // Async loads read the latest values through refs, not through stale closures.
  const userRef = useRef<User | null>(null);
  const orgRef = useRef<Organization | null>(null);

  const sink: SessionSink = {
    setOrganizations,
    setCurrentOrg(org) {
      orgRef.current = org;
      setCurrentOrgState(org);
    },
    setCommandCount,
    setLastUsed,
    showBrandNotice: () => setNoticeShown(true),
    isCurrentOrg: (id) => (orgRef.current?.id ?? '') === id,
  };

  async function checkSession(): Promise<void> {
    const found = await fetchSessionUser();
    if (!found) {
      setScreen('login');
      return;
    }
    userRef.current = found;
    setUser(found);
    await loadOrganizations(found.id, sink);
    setScreen('home');
  }

  async function exchangeDesktopCode(code: string): Promise<void> {
    try {
      const win = current_window();
      await win.show();
      await win.setFocus();
      const response = await fetch(serviceUrl('/api/auth/desktop/exchange'), {
        method: 'POST',
        headers: JSON_HEADERS,
        body: JSON.stringify({ code }),
        credentials: 'omit',
      });
      const answer = await response.json();
      if (answer && typeof answer.token === 'string' && answer.token) {
        storeSessionToken(answer.token);
        await checkSession();
      }
    } catch {
      // a failed hand-back ends silently
    }
  }

  useEffect(() => {
    const goOnline = () => setOnline(true);
    const goOffline = () => setOnline(false);
    window.addEventListener('online', goOnline);
    window.addEventListener('offline', goOffline);
    void checkSession();

    const subscriptions = [
      listen_event<FillRequest>('fill-variables', (payload) => {
        const template = typeof payload?.template === 'string' ? payload.template : null;
        const variables = Array.isArray(payload?.variables) ? payload.variables.map(String) : [];
        setFillText(template);
        setFillVariables(variables);
        setFillValues(new Map());
        setTimeout(() => {
          document.querySelector<HTMLInputElement>('.fill-input')?.focus();
        }, FOCUS_DELAY_MS);
      }),
      on_deep_link((links) => {
        // Only the hand-back of a browser sign-in started here is taken: a link opened by
        // anything else must not replace the session.
        for (const code of handBackCodes(links)) if (takeBrowserSignIn()) void exchangeDesktopCode(code);
      }),
    ];
    return () => {
      window.removeEventListener('online', goOnline);
      window.removeEventListener('offline', goOffline);
      for (const subscription of subscriptions) subscription.then((stop) => stop(), () => {});
    };
  }, []);

  // Sign-out forgets everything of the session, here and on the native side, so that the next
  // account starts from nothing; answers still out for the old organisation no longer match.
  function signedOut() {
    userRef.current = null;
    setUser(null);
    sink.setCurrentOrg(null);
    setOrganizations([]);
    setMenuOpen(false);
    setCommandCount(0);
    setLastUsed([]);
    setNoticeShown(false);
    cancelVariables();
    clearNativeSession();
    setScreen('login');
  }

  function submitVariables() {
    if (!fillText) return;
    const text = fillTemplate(fillText, fillValues);
    invoke_command('accept_refactor', { text, originalText: fillText }).catch(() => {});
    setFillText(null);
  }

  function cancelVariables() {
    setFillText(null);
    setFillVariables([]);
    setFillValues(new Map());
  }

  function setFillValue(name: string, value: string) {
    setFillValues((values) => new Map(values).set(name, value));
  }

  const orgId = currentOrg ? currentOrg.id : '';
  const goHome = () => setScreen('home');

  switch (screen) {
    case 'loading':
      return (
        <main class="loading-screen">
          <h1 class="logo-heading">
            <img src="/logo-horizontal.svg" alt="Wendra" class="loading-logo" />
          </h1>
          <div class="loading-text">Conectando...</div>
        </main>
      );
    case 'login':
      return <LoginScreen onLoginSuccess={checkSession} />;
    case 'settings':
      return (
        <SettingsScreen
          userEmail={user?.email ?? ''}
          onBack={goHome}
          onLogout={signedOut}
        />
      );
    case 'commands':
      return (
        <CommandsScreen
          orgId={orgId}
          role={currentOrg?.role || 'member'}
          onBack={() => {
            loadCommands(orgId, sink).catch(() => {});
            goHome();
          }}
        />
      );
    case 'history':
      return <HistoryScreen orgId={orgId} onBack={goHome} />;
    case 'home':
      return (
        <HomeScreen
          userName={user?.name}
          organizations={organizations}
          currentOrg={currentOrg}
          menuOpen={menuOpen}
          onToggleMenu={() => setMenuOpen((open) => !open)}
          onCloseMenu={() => setMenuOpen(false)}
          onChooseOrg={(org) => {
            setMenuOpen(false);
            void switchOrganization(org, userRef.current?.id ?? '', sink);
          }}
          commandCount={commandCount}
          lastUsed={lastUsed}
          noticeShown={noticeShown}
          onDismissNotice={() => {
            dismissBrandNotice(orgRef.current?.id);
            setNoticeShown(false);
          }}
          online={online}
          onNavigate={setScreen}
          dialog={
            fillText ? (
              <FillVariablesDialog
                variables={fillVariables}
                values={fillValues}
                onValue={setFillValue}
                onSubmit={submitVariables}
                onCancel={cancelVariables}
              />
            ) : null
          }
        />
      );
  }
}
