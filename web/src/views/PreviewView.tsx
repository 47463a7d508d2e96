import { useEffect, useReducer } from 'preact/hooks';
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
    return () => {
      for (const subscription of subscriptions) subscription.then((stop) => stop(), () => {});
    };
  }, []);

  const phase = previewPhase(state);

  return (
    <div class="preview-container" {...DRAG_REGION}>
      <div class="preview-header" {...DRAG_REGION}>
        <span class="preview-title">Wendra</span>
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
            <div class="preview-panel preview-panel-original">
              <div class="preview-panel-label">Original</div>
              <div class="preview-panel-content">
                {state.captured || <span class="preview-placeholder">Aguardando...</span>}
              </div>
            </div>
            <div class="preview-panel preview-panel-refactored">
              <div class="preview-panel-label">Refatorado</div>
              <div class="preview-panel-content">
                {state.result || <span class="preview-placeholder">Reescrevendo...</span>}
                {state.streaming && state.result !== '' && <span class="cursor">▋</span>}
              </div>
            </div>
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
    </div>
  );
}
