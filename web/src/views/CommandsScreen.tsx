import { useEffect, useState } from 'preact/hooks';
import { invoke_command } from '../platform';
import { authorizedFetch, enc, JSON_HEADERS, serviceUrl } from '../service';
import { listPlaceholders } from '../logic/placeholders';
import {
  CATEGORIES,
  DEFAULT_CATEGORY,
  commandSummary,
  groupCommands,
  nativeCommands,
  type ServiceCommand,
} from '../logic/command_list';
import { isObject, objectEntries } from '../logic/json_lists';

export interface CommandsScreenProps {
  onBack: () => void;
  orgId: string;
  role: string;
}

/** Removes one leading "/" from a typed trigger. */
export function triggerForService(typed: string): string {
  return typed.startsWith('/') ? typed.slice(1) : typed;
}

export function CommandsScreen({ onBack, orgId, role }: CommandsScreenProps) {
  const isAdmin = role === 'admin';
  const [list, setList] = useState<ServiceCommand[]>([]);
  const [loading, setLoading] = useState(true);
  // Whether the list is the screen's to push: it has come from the service, or a change has
  // been made to it since a failed first load.
  const [listKnown, setListKnown] = useState(false);
  const [generating, setGenerating] = useState(false);
  const [panelOpen, setPanelOpen] = useState(false);
  const [formOpen, setFormOpen] = useState(false);
  const [prompt, setPrompt] = useState('');
  const [selected, setSelected] = useState<string[]>([]);
  const [trigger, setTrigger] = useState('');
  const [description, setDescription] = useState('');
  const [template, setTemplate] = useState('');
  const [category, setCategory] = useState(DEFAULT_CATEGORY);
  const [search, setSearch] = useState('');
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    let live = true;
    const path = orgId === '' ? '/api/commands' : `/api/commands?orgId=${enc(orgId)}`;
    authorizedFetch(serviceUrl(path))
      .then((response) => response.json())
      .then(
        (answer) => {
          if (!live) return;
          setList(objectEntries<ServiceCommand>(answer?.commands));
          setListKnown(true);
        },
        () => console.error('Failed to fetch commands'),
      )
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [orgId]);

  // Keeps the native command list equal to what the screen shows. A failed first load must not
  // empty the native list; every later successful change is pushed.
  useEffect(() => {
    if (loading || !listKnown) return;
    invoke_command('sync_commands', { commands: nativeCommands(list) }).catch(() => {});
  }, [list, loading, listKnown]);

  function toggleCategory(name: string) {
    setSelected((chosen) => (chosen.includes(name) ? chosen.filter((c) => c !== name) : [...chosen, name]));
  }

  function closePanel() {
    setPanelOpen(false);
    setPrompt('');
    setSelected([]);
  }

  async function generateCommands() {
    setGenerating(true);
    try {
      const response = await authorizedFetch(serviceUrl('/api/commands/generate'), {
        method: 'POST',
        headers: JSON_HEADERS,
        body: JSON.stringify({ prompt, categories: selected, orgId }),
      });
      const answer = await response.json();
      if (Array.isArray(answer?.commands)) {
        const added = objectEntries<ServiceCommand>(answer.commands);
        setList((current) => [...current, ...added]);
        if (added.length > 0) setListKnown(true);
        closePanel();
      }
    } catch {
      console.error('Failed to generate commands');
    } finally {
      setGenerating(false);
    }
  }

  async function createCommand(event: Event) {
    event.preventDefault();
    setSaving(true);
    try {
      const response = await authorizedFetch(serviceUrl('/api/commands'), {
        method: 'POST',
        headers: JSON_HEADERS,
        body: JSON.stringify({
          trigger: triggerForService(trigger),
          template,
          description,
          category,
          orgId,
        }),
      });
      const answer = await response.json();
      if (isObject(answer?.command)) {
        const created = answer.command as unknown as ServiceCommand;
        setList((current) => [...current, created]);
        setListKnown(true);
        setTrigger('');
        setDescription('');
        setTemplate('');
        setFormOpen(false);
      }
    } catch {
      console.error('Failed to create command');
    } finally {
      setSaving(false);
    }
  }

  async function deleteCommand(id: string) {
    try {
      await authorizedFetch(serviceUrl(`/api/commands/${enc(id)}`), { method: 'DELETE' });
      setList((current) => current.filter((c) => c.id !== id));
      setListKnown(true);
    } catch {
      console.error('Failed to delete command');
    }
  }

  const groups = groupCommands(list, search);
  const canGenerate = !generating && (prompt.trim() !== '' || selected.length > 0);

  return (
    <main class="container">
      <div class="commands-header">
        <div class="commands-header-left">
          <button type="button" class="back-btn" onClick={onBack}>
            ← Voltar
          </button>
          <h1 class="commands-header-title">Comandos</h1>
        </div>
        {isAdmin && (
          <div class="commands-header-actions">
            {!panelOpen && (
              <button
                type="button"
                class="btn-secondary"
                onClick={() => {
                  setPanelOpen(true);
                  setFormOpen(false);
                }}
              >
                Gerar com IA
              </button>
            )}
            {!panelOpen && !formOpen && (
              <button type="button" class="btn-generate" onClick={() => setFormOpen(true)}>
                + Novo
              </button>
            )}
          </div>
        )}
      </div>

      <p class="commands-hint">
        Selecione <kbd>/trigger</kbd> em qualquer app e pressione o atalho global para expandir templates.
      </p>

      {list.length > 0 && (
        <input
          class="form-input commands-search"
          type="text"
          placeholder="Buscar comando..."
          aria-label="Buscar comando"
          value={search}
          onInput={(e) => setSearch(e.currentTarget.value)}
        />
      )}

      {loading ? (
        <div class="commands-loading">Carregando...</div>
      ) : (
        <>
          {isAdmin && panelOpen && (
            <div class="generate-panel">
              <div class="generate-title">Gerar comandos com IA</div>
              <div class="generate-subtitle">Descreva os comandos que deseja e selecione as categorias.</div>
              <textarea
                class="generate-textarea"
                rows={3}
                placeholder="Ex: Comandos para equipe de vendas de moda atacado, com foco em WhatsApp..."
                aria-label="Descrição dos comandos"
                value={prompt}
                onInput={(e) => setPrompt(e.currentTarget.value)}
              />
              <div class="chips-container">
                {CATEGORIES.map((name) => (
                  <button
                    type="button"
                    key={name}
                    class={`chip${selected.includes(name) ? ' chip-selected' : ''}`}
                    aria-pressed={selected.includes(name)}
                    onClick={() => toggleCategory(name)}
                  >
                    {name}
                  </button>
                ))}
              </div>
              <div class="generate-actions">
                <button type="button" class="btn-secondary" onClick={closePanel}>
                  Cancelar
                </button>
                <button type="button" class="btn-generate" disabled={!canGenerate} onClick={generateCommands}>
                  {generating ? 'Gerando...' : 'Gerar comandos'}
                </button>
              </div>
            </div>
          )}

          {isAdmin && formOpen && (
            <form class="command-form" onSubmit={createCommand}>
              <input
                class="form-input"
                type="text"
                placeholder="Trigger (ex: ola)"
                aria-label="Trigger"
                required
                value={trigger}
                onInput={(e) => setTrigger(e.currentTarget.value)}
              />
              <input
                class="form-input"
                type="text"
                placeholder="Descrição curta (opcional)"
                aria-label="Descrição curta"
                value={description}
                onInput={(e) => setDescription(e.currentTarget.value)}
              />
              <select
                class="form-input command-form-category"
                aria-label="Categoria"
                value={category}
                onChange={(e) => setCategory(e.currentTarget.value)}
              >
                {[DEFAULT_CATEGORY, ...CATEGORIES].map((name) => (
                  <option key={name} value={name}>
                    {name}
                  </option>
                ))}
              </select>
              <textarea
                class="form-input form-textarea"
                rows={4}
                placeholder="Template do texto expandido. Use {variavel} para campos dinâmicos."
                aria-label="Template"
                required
                value={template}
                onInput={(e) => setTemplate(e.currentTarget.value)}
              />
              <div class="form-actions">
                <button type="button" class="btn-secondary" onClick={() => setFormOpen(false)}>
                  Cancelar
                </button>
                <button type="submit" class="btn-generate" disabled={saving}>
                  {saving ? 'Salvando...' : 'Salvar'}
                </button>
              </div>
            </form>
          )}

          {list.length === 0 && !panelOpen && !formOpen && (
            <div class="commands-empty">
              <div class="commands-empty-title">Nenhum comando criado</div>
              <div class="commands-empty-sub">
                {isAdmin ? 'Gere com IA ou crie manualmente.' : 'Aguarde o admin criar comandos.'}
              </div>
              {isAdmin && (
                <button type="button" class="btn-generate" onClick={() => setPanelOpen(true)}>
                  Gerar com IA
                </button>
              )}
            </div>
          )}

          {list.length > 0 &&
            (groups.length === 0 ? (
              <div class="commands-loading">Nenhum resultado.</div>
            ) : (
              <div class="commands-list">
                {groups.map((group) => (
                  <div class="commands-group" key={group.name}>
                    {groups.length > 1 && <div class="commands-group-heading">{group.name}</div>}
                    {group.commands.map((command, index) => (
                      <CommandRow
                        key={`${command.id}-${index}`}
                        command={command}
                        isAdmin={isAdmin}
                        onDelete={() => deleteCommand(command.id)}
                      />
                    ))}
                  </div>
                ))}
              </div>
            ))}
        </>
      )}
    </main>
  );
}

function CommandRow({
  command,
  isAdmin,
  onDelete,
}: {
  command: ServiceCommand;
  isAdmin: boolean;
  onDelete: () => void;
}) {
  const names = listPlaceholders(String(command.template ?? ''));
  return (
    <div class="command-row">
      <span class="command-row-trigger">/{command.trigger}</span>
      <span class="command-row-template">{commandSummary(command)}</span>
      {names.length > 0 && <span class="command-row-vars">{`${names.length} var`}</span>}
      {isAdmin && (
        <button type="button" class="command-row-delete" title="Remover" aria-label="Remover" onClick={onDelete}>
          ×
        </button>
      )}
    </div>
  );
}
