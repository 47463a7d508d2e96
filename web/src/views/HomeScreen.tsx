import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import type { LastUsedEntry } from '../logic/last_used';
import type { Organization } from '../session';
import { ClockIcon, GearIcon } from './icons';

export interface HomeScreenProps {
  userName: string | undefined;
  organizations: Organization[];
  currentOrg: Organization | null;
  menuOpen: boolean;
  onToggleMenu: () => void;
  onCloseMenu: () => void;
  onChooseOrg: (org: Organization) => void;
  commandCount: number;
  lastUsed: LastUsedEntry[];
  noticeShown: boolean;
  onDismissNotice: () => void;
  online: boolean;
  onNavigate: (screen: 'commands' | 'history' | 'settings') => void;
  dialog: ComponentChildren;
}

/** "Olá, " takes the first word of the name, or "você". */
export function greetingName(name: string | undefined): string {
  const first = typeof name === 'string' ? name.split(' ')[0] : '';
  return first || 'você';
}

export function HomeScreen(props: HomeScreenProps) {
  const { organizations, currentOrg, menuOpen, online } = props;
  const several = organizations.length >= 2;
  const switcher = useRef<HTMLDivElement>(null);
  const badge = useRef<HTMLButtonElement>(null);
  const menuShown = several && menuOpen;

  // An open menu closes on Escape (the focus goes back to the badge) and on a press elsewhere.
  const close = useRef(props.onCloseMenu);
  close.current = props.onCloseMenu;
  useEffect(() => {
    if (!menuShown) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      badge.current?.focus();
      close.current();
    };
    const onPointerDown = (event: PointerEvent) => {
      if (event.target instanceof Node && switcher.current?.contains(event.target)) return;
      close.current();
    };
    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('pointerdown', onPointerDown);
    return () => {
      document.removeEventListener('keydown', onKeyDown);
      document.removeEventListener('pointerdown', onPointerDown);
    };
  }, [menuShown]);

  return (
    <main class="container">
      {props.dialog}
      <div class="header">
        <img src="/logo-horizontal.svg" alt="Wendra" class="home-logo" />
        {currentOrg && (
          <div class="org-switcher" ref={switcher}>
            <button
              type="button"
              ref={badge}
              aria-expanded={several ? menuShown : undefined}
              class={`org-badge${several ? ' org-badge-menu' : ''}`}
              onClick={() => several && props.onToggleMenu()}
            >
              {currentOrg.name}
              {several && <span class="org-badge-caret">▾</span>}
            </button>
            {menuShown && (
              <div class="org-menu">
                {organizations.map((org) => {
                  const current = org.id === currentOrg.id;
                  return (
                    <button
                      type="button"
                      key={org.id}
                      class={`org-menu-item${current ? ' org-menu-item-current' : ''}`}
                      onClick={() => {
                        badge.current?.focus();
                        props.onChooseOrg(org);
                      }}
                    >
                      <span>{org.name}</span>
                      {current && <span class="org-menu-check">✓</span>}
                    </button>
                  );
                })}
              </div>
            )}
          </div>
        )}
      </div>

      <div class="greeting">
        <h1 class="greeting-name">Olá, {greetingName(props.userName)}</h1>
        <div class="greeting-sub">The voice of your brand</div>
      </div>

      <div class="section-cards">
        <div class="card">
          <div class="card-title">Atalho Global</div>
          <div class="shortcut-description">
            Selecione qualquer texto e pressione para refatorar com a voz da sua marca.
          </div>
          <div class="shortcut-keys">
            <kbd>Cmd</kbd>
            <span class="shortcut-sep">+</span>
            <kbd>Shift</kbd>
            <span class="shortcut-sep">+</span>
            <kbd>T</kbd>
          </div>
        </div>
        <div class="card">
          <div class="card-title">Comandos</div>
          <div class="card-body">
            <div>
              <div class="commands-count">{props.commandCount}</div>
              <div class="commands-count-label">comandos ativos</div>
            </div>
            <button type="button" class="btn-secondary" onClick={() => props.onNavigate('commands')}>
              Gerenciar
            </button>
          </div>
        </div>
      </div>

      {props.noticeShown && (
        <div class="brand-notice">
          <span>Tom de voz atualizado pelo admin.</span>
          <button type="button" class="brand-notice-ok" onClick={props.onDismissNotice}>
            Ok
          </button>
        </div>
      )}

      {props.lastUsed.length > 0 && (
        <div class="last-used">
          <div class="last-used-heading">Últimos usados</div>
          {props.lastUsed.map((entry) => (
            <div class="last-used-row" key={entry.trigger}>
              <span class="last-used-trigger">/{entry.trigger}</span>
              <span class="last-used-text">{entry.text}</span>
            </div>
          ))}
        </div>
      )}

      <div class="divider" />

      <nav class="nav-section">
        <NavRow icon={<ClockIcon />} label="Histórico" onClick={() => props.onNavigate('history')} />
        <NavRow icon={<GearIcon />} label="Configurações" onClick={() => props.onNavigate('settings')} />
      </nav>

      <div class="status-bar">
        <span class={`status-dot${online ? '' : ' status-dot-offline'}`} />
        <span class="status-org">{currentOrg ? currentOrg.name : 'Wendra'}</span>
        <span class="status-label">{online ? '· Personalidade da Marca ativa' : '· sem conexão'}</span>
      </div>
    </main>
  );
}

function NavRow({ icon, label, onClick }: { icon: ComponentChildren; label: string; onClick: () => void }) {
  return (
    <button type="button" class="nav-row" onClick={onClick}>
      <span class="nav-row-left">
        <span class="nav-row-icon">{icon}</span>
        <span class="nav-row-label">{label}</span>
      </span>
      <span class="nav-row-chevron">›</span>
    </button>
  );
}
