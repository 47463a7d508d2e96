import { describe, expect, it, vi } from 'vitest';
import { act, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { formatEntryDate, HistoryScreen } from '../src/views/HistoryScreen';
import { SettingsScreen } from '../src/views/SettingsScreen';
import { installService, type Reply } from './doubles';

const ENTRIES = [
  { id: 'h1', type: 'refactor', originalText: 'texto antigo', refactoredText: 'Texto novo', createdAt: '2026-03-04T05:06:00Z' },
  { id: 'h2', type: 'command', trigger: 'ola', originalText: 'Olá {nome}', refactoredText: 'Olá Ana', createdAt: 'não é data' },
  { id: 'h3', originalText: 'sem tipo', refactoredText: 'x', createdAt: '2026-03-04T05:06:00Z' },
];

describe('history screen', () => {
  function setup(routes: Record<string, Reply>, orgId = 'org/1') {
    const service = installService(routes);
    render(<HistoryScreen orgId={orgId} onBack={() => {}} />);
    return { service };
  }

  it('shows counts and rows with kind badges and dates, and copies the rewritten text', async () => {
    const { service } = setup({
      'GET /api/history?orgId=org%2F1': { json: { history: ENTRIES } },
      'GET /api/history/stats?orgId=org%2F1': { json: { total: 3, refactors: 2, commands: 1 } },
    });
    expect(screen.getByText('Carregando...')).toBeInTheDocument();
    await screen.findByText('texto antigo');
    expect(service.requests).toHaveLength(2);
    expect([...document.querySelectorAll('.stat-number')].map((n) => n.textContent)).toEqual(['3', '2', '1']);
    expect([...document.querySelectorAll('.history-row-badge')].map((b) => b.textContent)).toEqual([
      'Refatoração',
      '/ola',
      'Refatoração',
    ]);
    const dates = [...document.querySelectorAll('.history-row-date')].map((d) => d.textContent);
    expect(dates[0]).toBe(formatEntryDate(ENTRIES[0].createdAt));
    expect(dates[0]).toMatch(/^\d\d\/\d\d,? \d\d:\d\d$/);
    expect(dates[1]).toBe('Invalid Date');

    vi.useFakeTimers({ shouldAdvanceTime: true });
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    // a refused clipboard write still shows the mark
    const writeText = vi.spyOn(navigator.clipboard, 'writeText').mockRejectedValue(new Error('denied'));
    const copyButtons = () => [...document.querySelectorAll('.history-row-copy')] as HTMLElement[];
    await user.click(copyButtons()[1]);
    expect(writeText).toHaveBeenCalledWith('Olá Ana');
    expect(copyButtons()[1]).toHaveTextContent('Copiado');
    expect(copyButtons()[1]).toHaveClass('copied');
    act(() => {
      vi.advanceTimersByTime(1000);
    });
    await user.click(copyButtons()[0]);
    expect(copyButtons()[0]).toHaveTextContent('Copiado');
    expect(copyButtons()[1]).toHaveTextContent('Copiar');
    // the first copy's timer clears the second mark
    act(() => {
      vi.advanceTimersByTime(600);
    });
    expect(copyButtons()[0]).toHaveTextContent('Copiar');
  });

  it('asks without a query for no organisation and shows blanks for an error answer', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { service } = setup({ 'GET /api/history': 'no-answer', 'GET /api/history/stats': { status: 500, json: { error: 'x' } } }, '');
    await screen.findByText('Nenhuma refatoração ainda.', { exact: false });
    expect(service.requests.map((r) => r.path).sort()).toEqual(['/api/history', '/api/history/stats']);
    expect([...document.querySelectorAll('.stat-number')].map((n) => n.textContent)).toEqual(['', '', '']);
    expect(log).toHaveBeenCalledWith('Failed to fetch history');
  });

  it('skips history entries that are not objects', async () => {
    setup({
      'GET /api/history?orgId=org%2F1': { json: { history: [null, ENTRIES[0], 'x', 5, [ENTRIES[1]]] } },
      'GET /api/history/stats?orgId=org%2F1': { json: { total: 1 } },
    });
    await screen.findByText('texto antigo');
    expect(document.querySelectorAll('.history-row')).toHaveLength(1);
  });

  it('draws no counts row when the statistics fail', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    setup({ 'GET /api/history': { json: {} }, 'GET /api/history/stats': { text: '<html>' } });
    await screen.findByText('Nenhuma refatoração ainda.', { exact: false });
    expect(document.querySelector('.stats-row')).toBeNull();
  });
});

describe('settings screen', () => {
  it.each<[Reply, string]>([
    [{ text: 'ok' }, 'Conectado'],
    [{ status: 404, text: 'no' }, 'Desconectado'],
    ['no-answer', 'Desconectado'],
  ])('probe answer %j shows %s after "Verificando..."', async (reply, text) => {
    const service = installService({ 'GET /': reply });
    render(<SettingsScreen userEmail="demo@wendra.app" onBack={() => {}} onLogout={() => {}} />);
    expect(screen.getByText('Verificando...')).toBeInTheDocument();
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByText('demo@wendra.app')).toHaveClass('settings-row-value');
    expect(service.requests[0].credentials).toBe('omit');
  });

  it('signs out with the token it held, removes it and calls onLogout also without an answer', async () => {
    localStorage.setItem('wendra_session_token', 'tok');
    const service = installService({ 'GET /': { text: 'ok' }, 'POST /api/logout': 'no-answer' });
    const onLogout = vi.fn();
    render(<SettingsScreen userEmail="" onBack={() => {}} onLogout={onLogout} />);
    await userEvent.setup().click(screen.getByRole('button', { name: 'Sair da conta' }));
    await waitFor(() => expect(onLogout).toHaveBeenCalledTimes(1));
    const [logout] = service.find('POST', '/api/logout');
    expect(logout.headers.get('authorization')).toBe('Bearer tok');
    expect(logout.credentials).toBe('include');
    expect(localStorage.getItem('wendra_session_token')).toBeNull();
  });

  it('signs out without an Authorization header when no token is stored', async () => {
    const service = installService({ 'GET /': { text: 'ok' }, 'POST /api/logout': { json: {} } });
    const onLogout = vi.fn();
    render(<SettingsScreen userEmail="" onBack={() => {}} onLogout={onLogout} />);
    await userEvent.setup().click(screen.getByRole('button', { name: 'Sair da conta' }));
    await waitFor(() => expect(onLogout).toHaveBeenCalled());
    expect(service.find('POST', '/api/logout')[0].headers.has('authorization')).toBe(false);
  });
});
