import { useEffect, useState } from 'preact/hooks';
import { probeService, serviceUrl } from '../service';
import { readSessionToken, removeSessionToken } from '../session_token';

type Connection = 'checking' | 'online' | 'offline';

const CONNECTION_TEXT: Record<Connection, string> = {
  checking: 'Verificando...',
  online: 'Conectado',
  offline: 'Desconectado',
};

export interface SettingsScreenProps {
  userEmail: string;
  onBack: () => void;
  onLogout: () => void;
}

export function SettingsScreen({ userEmail, onBack, onLogout }: SettingsScreenProps) {
  const [connection, setConnection] = useState<Connection>('checking');
  const [signingOut, setSigningOut] = useState(false);

  useEffect(() => {
    let live = true;
    probeService().then(
      (response) => live && setConnection(response.ok ? 'online' : 'offline'),
      () => live && setConnection('offline'),
    );
    return () => {
      live = false;
    };
  }, []);

  async function signOut() {
    setSigningOut(true);
    const token = readSessionToken();
    removeSessionToken();
    try {
      await fetch(serviceUrl('/api/logout'), {
        method: 'POST',
        credentials: 'include',
        headers: token ? { Authorization: `Bearer ${token}` } : {},
      });
    } catch {
      // signed out on this side all the same
    }
    onLogout();
  }

  return (
    <main class="container">
      <div class="settings-header">
        <button type="button" class="back-btn" onClick={onBack}>
          ← Voltar
        </button>
        <h1 class="settings-header-title">Configurações</h1>
      </div>
      <div class="settings-content">
        <Section heading="Conta" label="Email">
          <span class="settings-row-value">{userEmail}</span>
        </Section>
        <Section heading="Atalho Global" label="Refatorar texto">
          <span class="settings-shortcut">
            <kbd>Cmd</kbd>
            <span class="shortcut-plus">+</span>
            <kbd>Shift</kbd>
            <span class="shortcut-plus">+</span>
            <kbd>T</kbd>
          </span>
        </Section>
        <Section heading="Conexão" label="Servidor API">
          <span class="settings-status">
            <span class={`settings-status-dot settings-status-${connection}`} />
            {CONNECTION_TEXT[connection]}
          </span>
        </Section>
      </div>
      <div class="settings-danger">
        <button type="button" class="logout-btn" disabled={signingOut} onClick={signOut}>
          {signingOut ? 'Saindo...' : 'Sair da conta'}
        </button>
      </div>
    </main>
  );
}

function Section({ heading, label, children }: { heading: string; label: string; children: preact.ComponentChildren }) {
  return (
    <section class="settings-section">
      <div class="settings-section-heading">{heading}</div>
      <div class="settings-card">
        <div class="settings-row">
          <span class="settings-row-label">{label}</span>
          {children}
        </div>
      </div>
    </section>
  );
}
