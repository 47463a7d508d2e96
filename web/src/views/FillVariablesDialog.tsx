export interface FillDialogProps {
  variables: string[];
  values: Map<string, string>;
  onValue: (name: string, value: string) => void;
  onSubmit: () => void;
  onCancel: () => void;
}

export function FillVariablesDialog({ variables, values, onValue, onSubmit, onCancel }: FillDialogProps) {
  return (
    <div class="fill-overlay">
      <div class="fill-panel">
        <div class="fill-title">Preencha as variáveis</div>
        {variables.map((name) => (
          <div class="fill-field" key={name}>
            <label class="fill-label">{`{${name}}`}</label>
            <input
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
