import { useEffect, useReducer } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import { invoke_command, listen_event } from '../platform';
import { applyPreviewEvent, PREVIEW_START, previewPhase, type PreviewEvent } from '../logic/preview_state';

// The shell starts a window move on a press on an element carrying this mark.
export const DRAG_REGION = { 'data-wendra-drag-region': '' };

const EVENTS: [string, PreviewEvent['kind']][] = [
  ['refactor-reset', 'reset'],
  ['refactor-chunk', 'chunk'],
  ['refactor-done', 'done'],
  ['refactor-error', 'error'],
];

function call(command: string, args: object = {}) {
  invoke_command(command, args).catch(() => {});
}

export function PreviewView() {
  const [state, dispatch] = useReducer(applyPreviewEvent, PREVIEW_START);

  useEffect(() => {
    const subscriptions = EVENTS.map(([name, kind]) =>
      listen_event(name, (payload) => dispatch({ kind, payload } as PreviewEvent)),
    );
    // Escape puts the preview away as "Descartar" and "Fechar" do, in every state.
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      call('discard_refactor');
    };
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('keydown', onKeyDown);
      for (const subscription of subscriptions) subscription.then((stop) => stop(), () => {});
    };
  }, []);

  const phase = previewPhase(state);

  return (
    <main class="preview-container" {...DRAG_REGION}>
      <div class="preview-header" {...DRAG_REGION}>
        <h1 class="preview-title">Wendra</h1>
      </div>
      {phase === 'error' ? (
        <div class="preview-error">
          <p class="preview-error-message">{state.error}</p>
          <div class="preview-actions">
            <button type="button" class="preview-btn preview-btn-discard" onClick={() => call('discard_refactor')}>
              Fechar
            </button>
            <button
              type="button"
              class="preview-btn preview-btn-accept"
              onClick={() => {
                dispatch({ kind: 'retry' });
                call('retry_refactor');
              }}
            >
              Tentar novamente
            </button>
          </div>
        </div>
      ) : (
        <>
          <div class="preview-panels">
            <TextPanel kind="original" label="Original">
              {state.captured || <span class="preview-placeholder">Aguardando...</span>}
            </TextPanel>
            <TextPanel kind="refactored" label="Refatorado">
              {state.result || <span class="preview-placeholder">Reescrevendo...</span>}
              {state.streaming && state.result !== '' && <span class="cursor">▋</span>}
            </TextPanel>
          </div>
          {phase === 'done' && (
            <div class="preview-actions">
              <button type="button" class="preview-btn preview-btn-discard" onClick={() => call('discard_refactor')}>
                Descartar
              </button>
              <button
                type="button"
                class="preview-btn preview-btn-accept"
                onClick={() => call('accept_refactor', { text: state.result, originalText: state.captured })}
              >
                Aceitar e colar
              </button>
            </div>
          )}
        </>
      )}
    </main>
  );
}

// A long text scrolls inside its panel; the text area takes the focus so that the keyboard can
// scroll it too, and is named by the panel's label.
function TextPanel({ kind, label, children }: { kind: string; label: string; children: ComponentChildren }) {
  const labelId = `preview-label-${kind}`;
  return (
    <div class={`preview-panel preview-panel-${kind}`}>
      <div class="preview-panel-label" id={labelId}>
        {label}
      </div>
      {/* eslint-disable-next-line jsx-a11y/no-noninteractive-tabindex -- the keyboard scrolls what holds the focus */}
      <div class="preview-panel-content" role="region" aria-labelledby={labelId} tabIndex={0}>
        {children}
      </div>
    </div>
  );
}
