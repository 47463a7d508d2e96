import { useEffect, useId, useRef } from 'preact/hooks';

export interface FillDialogProps {
  variables: string[];
  values: Map<string, string>;
  onValue: (name: string, value: string) => void;
  onSubmit: () => void;
  onCancel: () => void;
}

const FOCUSABLE = 'input, button, textarea, select, [href], [tabindex]:not([tabindex="-1"])';

/** Keeps Tab and Shift+Tab among the panel's own controls, wrapping at either end. */
function keepFocusInside(panel: HTMLElement, event: KeyboardEvent) {
  const focusable = [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((e) => !e.hasAttribute('disabled'));
  if (focusable.length === 0) return;
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  const at = document.activeElement;
  const outside = !(at instanceof Node) || !panel.contains(at) || at === panel;
  if (event.shiftKey && (outside || at === first)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (outside || at === last)) {
    event.preventDefault();
    first.focus();
  }
}

export function FillVariablesDialog({ variables, values, onValue, onSubmit, onCancel }: FillDialogProps) {
  const id = useId();
  const panel = useRef<HTMLDivElement>(null);

  // A modal dialog takes the focus when it opens (the event that opens it moves it on to the
  // first field), keeps Tab inside and closes on Escape; closing hands the focus back.
  const cancel = useRef(onCancel);
  cancel.current = onCancel;
  useEffect(() => {
    const before = document.activeElement;
    const own = panel.current;
    if (own && !own.contains(document.activeElement)) own.focus();
    function onKeyDown(event: KeyboardEvent) {
      if (event.key === 'Escape') {
        event.preventDefault();
        cancel.current();
      } else if (event.key === 'Tab' && panel.current) {
        keepFocusInside(panel.current, event);
      }
    }
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('keydown', onKeyDown);
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, []);

  return (
    <div class="fill-overlay">
      <div
        class="fill-panel"
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${id}-title`}
        tabIndex={-1}
      >
        <h2 class="fill-title" id={`${id}-title`}>
          Preencha as variáveis
        </h2>
        {variables.map((name, index) => (
          <div class="fill-field" key={name}>
            <label class="fill-label" htmlFor={`${id}-field-${index}`}>{`{${name}}`}</label>
            <input
              id={`${id}-field-${index}`}
              class="form-input fill-input"
              type="text"
              placeholder={name}
              value={values.get(name) ?? ''}
              onInput={(e) => onValue(name, e.currentTarget.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') {
                  e.preventDefault();
                  onSubmit();
                }
              }}
            />
          </div>
        ))}
        <div class="fill-actions">
          <button class="btn-secondary" type="button" onClick={onCancel}>
            Cancelar
          </button>
          <button class="btn-generate" type="button" onClick={onSubmit}>
            Inserir
          </button>
        </div>
      </div>
    </div>
  );
}
