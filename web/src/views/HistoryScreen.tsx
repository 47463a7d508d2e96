import { useEffect, useRef, useState } from 'preact/hooks';
import { authorizedFetch, enc, serviceUrl } from '../service';
import { isObject, objectEntries } from '../logic/json_lists';

interface HistoryEntry {
  id: string;
  type?: string;
  trigger?: string;
  originalText?: string;
  refactoredText?: string;
  createdAt?: string;
}

const COPIED_MARK_MS = 1500;

/** Day, month, hour and minute as two digits each, in the pt-BR style. */
export function formatEntryDate(createdAt: unknown): string {
  return new Date(createdAt as string).toLocaleString('pt-BR', {
    day: '2-digit',
    month: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
  });
}

function countOf(counts: unknown, key: string): unknown {
  return isObject(counts) ? counts[key] : undefined;
}

function shown(value: unknown): string | number {
  return typeof value === 'number' || typeof value === 'string' ? value : '';
}

export function HistoryScreen({ onBack, orgId }: { onBack: () => void; orgId: string }) {
  const [entries, setEntries] = useState<HistoryEntry[]>([]);
  // undefined: no counts; anything else is the parsed statistics answer
  const [counts, setCounts] = useState<unknown>(undefined);
  const [loading, setLoading] = useState(true);
  const [copiedId, setCopiedId] = useState<string | null>(null);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  useEffect(() => {
    let live = true;
    const query = orgId === '' ? '' : `?orgId=${enc(orgId)}`;
    const history = authorizedFetch(serviceUrl(`/api/history${query}`))
      .then((response) => response.json())
      .then(
        (answer) => live && setEntries(objectEntries<HistoryEntry>(answer?.history)),
        () => console.error('Failed to fetch history'),
      );
    const stats = authorizedFetch(serviceUrl(`/api/history/stats${query}`))
      .then((response) => response.json())
      .then(
        (answer) => live && setCounts(answer),
        () => console.error('Failed to fetch stats'),
      );
    Promise.all([history, stats]).then(() => live && setLoading(false));
    return () => {
      live = false;
      for (const timer of timers.current) clearTimeout(timer);
    };
  }, []);

  function copyResult(text: string, id: string) {
    try {
      navigator.clipboard.writeText(text).catch(() => {});
    } catch {
      // no clipboard: the mark is shown all the same
    }
    setCopiedId(id);
    timers.current.push(setTimeout(() => setCopiedId(null), COPIED_MARK_MS));
  }

  return (
    <main class="container">
      <div class="history-header">
        <button type="button" class="back-btn" onClick={onBack}>
          ← Voltar
        </button>
        <h1 class="history-header-title">Histórico</h1>
      </div>
      {loading ? (
        <div class="history-loading">Carregando...</div>
      ) : (
        <>
          {counts !== undefined && (
            <div class="stats-row">
              <Stat value={countOf(counts, 'total')} label="Total" />
              <Stat value={countOf(counts, 'refactors')} label="Refatorações" />
              <Stat value={countOf(counts, 'commands')} label="Comandos" />
            </div>
          )}
          {entries.length === 0 ? (
            <div class="history-empty">
              Nenhuma refatoração ainda.
              <br />
              Use <kbd>Cmd</kbd> + <kbd>Shift</kbd> + <kbd>T</kbd> para começar.
            </div>
          ) : (
            <div class="history-list">
              {entries.map((entry, index) => {
                const copied = copiedId !== null && copiedId === entry.id;
                return (
                  <div class="history-row" key={`${entry.id}-${index}`}>
                    <span class="history-row-text">{shown(entry.originalText)}</span>
                    {entry.type === 'command' ? (
                      <span class="history-row-badge history-badge-command">/{shown(entry.trigger)}</span>
                    ) : (
                      <span class="history-row-badge history-badge-refactor">Refatoração</span>
                    )}
                    <span class="history-row-date">{formatEntryDate(entry.createdAt)}</span>
                    <button
                      type="button"
                      class={`history-row-copy${copied ? ' copied' : ''}`}
                      onClick={() => copyResult(String(entry.refactoredText ?? ''), entry.id)}
                    >
                      {copied ? 'Copiado' : 'Copiar'}
                    </button>
                  </div>
                );
              })}
            </div>
          )}
        </>
      )}
    </main>
  );
}

function Stat({ value, label }: { value: unknown; label: string }) {
  return (
    <div class="stat-item">
      <div class="stat-number">{shown(value)}</div>
      <div class="stat-label">{label}</div>
    </div>
  );
}
