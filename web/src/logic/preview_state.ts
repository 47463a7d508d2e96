export interface PreviewState {
  captured: string;
  result: string;
  streaming: boolean;
  error: string | null;
}

export type PreviewEvent =
  | { kind: 'reset' }
  | { kind: 'chunk'; payload: unknown }
  | { kind: 'done'; payload: unknown }
  | { kind: 'error'; payload: unknown }
  | { kind: 'retry' };

export const PREVIEW_START: PreviewState = { captured: '', result: '', streaming: true, error: null };

const DEFAULT_ERROR = 'Ocorreu um erro. Tente novamente.';

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function applyPreviewEvent(state: PreviewState, event: PreviewEvent): PreviewState {
  switch (event.kind) {
    case 'reset':
      return { ...PREVIEW_START };
    case 'chunk':
      // Each chunk carries the whole text so far: it replaces, never appends.
      return { ...state, result: text(event.payload), streaming: true, error: null };
    case 'done': {
      const done = (event.payload ?? {}) as { original?: unknown; refactored?: unknown };
      return { captured: text(done.original), result: text(done.refactored), streaming: false, error: null };
    }
    case 'error':
      return { ...state, error: text(event.payload) || DEFAULT_ERROR, streaming: false };
    case 'retry':
      return { ...state, error: null, result: '', streaming: true };
  }
}

export type PreviewPhase = 'waiting' | 'streaming' | 'done' | 'error';

export function previewPhase(state: PreviewState): PreviewPhase {
  if (state.error !== null) return 'error';
  if (state.result === '') return 'waiting';
  return state.streaming ? 'streaming' : 'done';
}
