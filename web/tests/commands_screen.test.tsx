import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { CommandsScreen } from '../src/views/CommandsScreen';
import { installBridge, installService, type Reply } from './doubles';

const OLA = { id: 'c1', trigger: 'Ola', template: 'Olá {nome}, {nome} da {empresa}', category: 'Saudações' };
const TCHAU = { id: 'c2', trigger: 'tchau', template: 'Até {}', description: 'Despedida curta', category: 'Despedida' };

function setup(role: string, routes: Record<string, any> = {}, orgId = 'org/1') {
  const bridge = installBridge();
  const service = installService({
    'GET /api/commands': { json: { commands: [OLA, TCHAU] } },
    ...routes,
  });
  const onBack = vi.fn();
  render(<CommandsScreen onBack={onBack} orgId={orgId} role={role} />);
  return { bridge, service, onBack, user: userEvent.setup() };
}

const syncs = (bridge: ReturnType<typeof installBridge>) =>
  bridge.calls.filter((c) => c.cmd === 'sync_commands').map((c) => c.args.commands.map((x: any) => x.id));

describe('commands screen', () => {
  it('lists commands in groups with var badges and pushes the list', async () => {
    const { bridge, service } = setup('admin');
    expect(screen.getByText('Carregando...')).toBeInTheDocument();
    await screen.findByText('/Ola');
    expect(service.requests[0].path).toBe('/api/commands?orgId=org%2F1');
    expect([...document.querySelectorAll('.commands-group-heading')].map((h) => h.textContent)).toEqual([
      'Saudações',
      'Despedida',
    ]);
    expect(screen.getByText('2 var')).toBeInTheDocument();
    expect(document.querySelectorAll('.command-row-vars')).toHaveLength(1);
    expect(screen.getByText('Despedida curta')).toHaveClass('command-row-template');
    await waitFor(() => expect(syncs(bridge)).toEqual([['c1', 'c2']]));
    expect(bridge.calls[0].args.commands[0]).toEqual({ id: 'c1', trigger: 'Ola', template: OLA.template });
  });

  it('searches triggers ignoring case and descriptions instead of templates', async () => {
    const { user } = setup('member');
    await screen.findByText('/Ola');
    await user.type(screen.getByPlaceholderText('Buscar comando...'), 'ola');
    expect(screen.queryByText('/tchau')).toBeNull();
    expect(document.querySelector('.commands-group-heading')).toBeNull();
    await user.clear(screen.getByPlaceholderText('Buscar comando...'));
    await user.type(screen.getByPlaceholderText('Buscar comando...'), 'Até');
    expect(screen.getByText('Nenhum resultado.')).toBeInTheDocument();
  });

  it('offers no editing to members and asks them to wait on an empty list', async () => {
    setup('member', { 'GET /api/commands': { json: { error: 'x' } } }, '');
    await screen.findByText('Aguarde o admin criar comandos.');
    expect(screen.queryByText('Gerar com IA')).toBeNull();
    expect(screen.queryByText('+ Novo')).toBeNull();
  });

  it('asks without a query when there is no organisation; a failed load logs and leaves the native list alone', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { service, bridge } = setup('admin', { 'GET /api/commands': 'no-answer' as Reply }, '');
    await screen.findByText('Gere com IA ou crie manualmente.');
    expect(service.requests[0].path).toBe('/api/commands');
    expect(log).toHaveBeenCalledWith('Failed to fetch commands');
    await new Promise((r) => setTimeout(r, 20));
    expect(syncs(bridge)).toEqual([]);
  });

  // The service's list as the test holds it: the first read fails, later ones answer with it.
  function flakyFirstLoad(held: object[]) {
    let reads = 0;
    return {
      reads: () => reads,
      route: (): Reply => (++reads === 1 ? 'no-answer' : { json: { commands: held } }),
    };
  }

  it('after a failed first load pushes the whole list read again after each change, not the screen\'s part', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const created = { id: 'c3', trigger: 'ola', template: 'Oi' };
    const generated = { id: 'g1', trigger: 'promo', template: 'Promo!' };
    const held: object[] = [OLA, TCHAU];
    const list = flakyFirstLoad(held);
    const { bridge, user } = setup('admin', {
      'GET /api/commands': list.route,
      'POST /api/commands/generate': () => {
        held.push(generated);
        return { json: { commands: [generated] } };
      },
      'POST /api/commands': () => {
        held.push(created);
        return { json: { command: created } };
      },
      'DELETE /api/commands/c3': () => {
        held.splice(held.indexOf(created), 1);
        return { status: 204, text: '' };
      },
    });
    await screen.findByText('Gere com IA ou crie manualmente.');
    await user.click(screen.getAllByRole('button', { name: 'Gerar com IA' })[0]);
    await user.type(screen.getByLabelText('Descrição dos comandos'), 'vendas');
    await user.click(screen.getByRole('button', { name: 'Gerar comandos' }));
    await waitFor(() => expect(syncs(bridge)).toEqual([['c1', 'c2', 'g1']]));
    expect(list.reads()).toBe(2);
    // The list read again is the screen's list from now on.
    expect(screen.getByText('/Ola')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: '+ Novo' }));
    await user.type(screen.getByLabelText('Trigger'), 'ola');
    await user.type(screen.getByLabelText('Template'), 'Oi');
    await user.click(screen.getByRole('button', { name: 'Salvar' }));
    await screen.findByText('/ola');
    await waitFor(() => expect(syncs(bridge).at(-1)).toEqual(['c1', 'c2', 'g1', 'c3']));
    await user.click(screen.getAllByRole('button', { name: 'Remover' })[3]);
    await waitFor(() => expect(syncs(bridge).at(-1)).toEqual(['c1', 'c2', 'g1']));
  });

  it('after a failed first load takes only the read asked after the latest change', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const first = { id: 'c3', trigger: 'um', template: '1' };
    const second = { id: 'c4', trigger: 'dois', template: '2' };
    const answers: ((reply: Reply) => void)[] = [];
    let creates = 0;
    const { bridge, user } = setup('admin', {
      'GET /api/commands': () => (answers.length === 0 && creates === 0 ? 'no-answer' : new Promise<Reply>((r) => answers.push(r))),
      'POST /api/commands': () => ({ json: { command: ++creates === 1 ? first : second } }),
    });
    await screen.findByText('Gere com IA ou crie manualmente.');
    const create = async (trigger: string) => {
      if (!document.querySelector('.command-form')) await user.click(screen.getByRole('button', { name: '+ Novo' }));
      await user.type(screen.getByLabelText('Trigger'), trigger);
      await user.type(screen.getByLabelText('Template'), 'x');
      await user.click(screen.getByRole('button', { name: 'Salvar' }));
      await screen.findByText('/' + trigger);
    };
    await create('um');
    await waitFor(() => expect(answers).toHaveLength(1));
    await create('dois');
    await waitFor(() => expect(answers).toHaveLength(2));
    answers[1]({ json: { commands: [OLA, first, second] } });
    await waitFor(() => expect(syncs(bridge)).toEqual([['c1', 'c3', 'c4']]));
    answers[0]({ json: { commands: [OLA, first] } });
    await screen.findByText('/Ola');
    expect(await screen.findByText('/dois')).toBeInTheDocument();
    expect(syncs(bridge)).toEqual([['c1', 'c3', 'c4']]);
  });

  it.each<[string, Reply]>([
    ['no answer', 'no-answer'],
    ['an error answer', { status: 500, json: { message: 'falhou' } }],
    ['a body that is not JSON', { status: 200, text: '<html>' }],
  ])('after a failed first load pushes nothing when the read after a change gets %s', async (_, reread) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const created = { id: 'c3', trigger: 'ola', template: 'Oi' };
    let reads = 0;
    const { bridge, service, user } = setup('admin', {
      'GET /api/commands': () => (++reads === 1 ? 'no-answer' : reread),
      'POST /api/commands': { json: { command: created } },
    });
    await screen.findByText('Gere com IA ou crie manualmente.');
    await user.click(screen.getByRole('button', { name: '+ Novo' }));
    await user.type(screen.getByLabelText('Trigger'), 'ola');
    await user.type(screen.getByLabelText('Template'), 'Oi');
    await user.click(screen.getByRole('button', { name: 'Salvar' }));
    await screen.findByText('/ola');
    // Until the read after the change has failed, or something has been pushed.
    const failedReads = () => log.mock.calls.filter(([text]) => text === 'Failed to fetch commands').length;
    await waitFor(() => expect(failedReads() === 2 || syncs(bridge).length > 0).toBe(true));
    expect(syncs(bridge)).toEqual([]);
    expect(service.find('GET', '/api/commands?orgId=org%2F1')).toHaveLength(2);
    expect(screen.getByText('/ola')).toBeInTheDocument();
  });

  it('an empty generation after a failed first load leaves the native list alone', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { bridge, user } = setup('admin', {
      'GET /api/commands': 'no-answer' as Reply,
      'POST /api/commands/generate': { json: { commands: [] } },
    });
    await screen.findByText('Gere com IA ou crie manualmente.');
    await user.click(screen.getAllByRole('button', { name: 'Gerar com IA' })[0]);
    await user.type(screen.getByLabelText('Descrição dos comandos'), 'vendas');
    await user.click(screen.getByRole('button', { name: 'Gerar comandos' }));
    await waitFor(() => expect(document.querySelector('.generate-panel')).toBeNull());
    await new Promise((r) => setTimeout(r, 20));
    expect(syncs(bridge)).toEqual([]);
  });

  it('skips entries that are not objects, in the list and in the answers', async () => {
    const { bridge, user } = setup('admin', {
      'GET /api/commands': { json: { commands: [null, OLA, 'x', 3, [], TCHAU] } },
      'POST /api/commands/generate': { json: { commands: [null, { id: 'g1', trigger: 'promo', template: 'P' }] } },
      'POST /api/commands': { json: { command: 'c9' } },
    });
    await screen.findByText('/Ola');
    expect(document.querySelectorAll('.command-row')).toHaveLength(2);
    await waitFor(() => expect(syncs(bridge)).toEqual([['c1', 'c2']]));
    await user.click(screen.getByRole('button', { name: 'Gerar com IA' }));
    await user.type(screen.getByLabelText('Descrição dos comandos'), 'vendas');
    await user.click(screen.getByRole('button', { name: 'Gerar comandos' }));
    await screen.findByText('/promo');
    expect(document.querySelectorAll('.command-row')).toHaveLength(3);
    await user.click(screen.getByRole('button', { name: '+ Novo' }));
    await user.type(screen.getByLabelText('Trigger'), 'x');
    await user.type(screen.getByLabelText('Template'), 'y');
    await user.click(screen.getByRole('button', { name: 'Salvar' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Salvar' })).not.toBeDisabled());
    expect(document.querySelectorAll('.command-row')).toHaveLength(3);
    expect(screen.getByLabelText('Trigger')).toHaveValue('x');
  });

  it('labels its fields and names the delete button "Remover"', async () => {
    const { user } = setup('admin');
    await screen.findByText('/Ola');
    expect(screen.getByLabelText('Buscar comando')).toHaveAttribute('placeholder', 'Buscar comando...');
    expect(screen.getAllByRole('button', { name: 'Remover' })).toHaveLength(2);
    await user.click(screen.getByRole('button', { name: '+ Novo' }));
    for (const label of ['Trigger', 'Descrição curta', 'Categoria', 'Template']) {
      expect(screen.getByLabelText(label)).toHaveClass('form-input');
    }
    expect(screen.getByLabelText('Categoria').tagName).toBe('SELECT');
    await user.click(screen.getByRole('button', { name: 'Gerar com IA' }));
    expect(screen.getByLabelText('Descrição dos comandos')).toHaveClass('generate-textarea');
    expect(screen.getByRole('button', { name: 'Vendas' })).toHaveAttribute('aria-pressed', 'false');
  });

  it('pushes an empty list when the service has no commands', async () => {
    const { bridge } = setup('admin', { 'GET /api/commands': { json: { error: 'x' } } });
    await screen.findByText('Nenhum comando criado');
    await waitFor(() => expect(syncs(bridge)).toEqual([[]]));
  });

  it('creates a command: one leading slash removed, "Geral" by default, appended and pushed', async () => {
    const created = { id: 'c3', trigger: '/ola', template: 'Oi', category: 'Geral' };
    const { service, bridge, user } = setup('admin', { 'POST /api/commands': { json: { command: created } } });
    await screen.findByText('/Ola');
    await user.click(screen.getByRole('button', { name: '+ Novo' }));
    await user.type(screen.getByPlaceholderText('Trigger (ex: ola)'), '//ola');
    await user.type(screen.getByPlaceholderText(/Template do texto expandido/), 'Oi');
    await user.click(screen.getByRole('button', { name: 'Salvar' }));
    await screen.findByText('//ola');
    expect(service.find('POST', '/api/commands')[0].rawBody).toBe(
      '{"trigger":"/ola","template":"Oi","description":"","category":"Geral","orgId":"org/1"}',
    );
    expect(document.querySelector('.command-form')).toBeNull();
    await waitFor(() => expect(syncs(bridge).at(-1)).toEqual(['c1', 'c2', 'c3']));
  });

  it('keeps the form open with its fields when the answer has no command', async () => {
    const { user } = setup('admin', { 'POST /api/commands': { status: 400, json: { error: 'bad' } } });
    await screen.findByText('/Ola');
    await user.click(screen.getByRole('button', { name: '+ Novo' }));
    await user.type(screen.getByPlaceholderText('Trigger (ex: ola)'), '/ola');
    await user.type(screen.getByPlaceholderText(/Template do texto expandido/), 'Oi');
    await user.click(screen.getByRole('button', { name: 'Salvar' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Salvar' })).not.toBeDisabled());
    expect(screen.getByPlaceholderText('Trigger (ex: ola)')).toHaveValue('/ola');
  });

  it('generates commands: button enabled by prompt or category, prompt sent as typed', async () => {
    const generated = [{ id: 'g1', trigger: 'promo', template: 'Promo!' }];
    const { service, user } = setup('admin', { 'POST /api/commands/generate': { json: { commands: generated } } });
    await screen.findByText('/Ola');
    await user.click(screen.getByRole('button', { name: 'Gerar com IA' }));
    const go = screen.getByRole('button', { name: 'Gerar comandos' });
    await user.type(screen.getByPlaceholderText(/Ex: Comandos para equipe/), '   ');
    expect(go).toBeDisabled();
    await user.click(screen.getByRole('button', { name: 'Vendas' }));
    await user.click(screen.getByRole('button', { name: 'Suporte' }));
    expect(screen.getByRole('button', { name: 'Vendas' })).toHaveClass('chip-selected');
    expect(go).not.toBeDisabled();
    await user.click(go);
    await screen.findByText('/promo');
    expect(service.find('POST', '/api/commands/generate')[0].rawBody).toBe(
      '{"prompt":"   ","categories":["Vendas","Suporte"],"orgId":"org/1"}',
    );
    expect(document.querySelector('.generate-panel')).toBeNull();
  });

  it('closes the panel on an empty generation and keeps it on an error answer', async () => {
    let reply: Reply = { json: { error: 'quota' } };
    const { user } = setup('admin', { 'POST /api/commands/generate': () => reply });
    await screen.findByText('/Ola');
    await user.click(screen.getByRole('button', { name: 'Gerar com IA' }));
    await user.type(screen.getByPlaceholderText(/Ex: Comandos para equipe/), 'vendas');
    await user.click(screen.getByRole('button', { name: 'Gerar comandos' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Gerar comandos' })).not.toBeDisabled());
    expect(screen.getByPlaceholderText(/Ex: Comandos para equipe/)).toHaveValue('vendas');
    reply = { json: { commands: [] } };
    await user.click(screen.getByRole('button', { name: 'Gerar comandos' }));
    await waitFor(() => expect(document.querySelector('.generate-panel')).toBeNull());
    expect(document.querySelectorAll('.command-row')).toHaveLength(2);
  });

  it('deletes a row on any answer and keeps it without one', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    let reply: Reply = 'no-answer';
    const { service, bridge, user } = setup('admin', { 'DELETE /api/commands/c1': () => reply });
    await screen.findByText('/Ola');
    const deleteOla = () => document.querySelector('.command-row .command-row-delete') as HTMLElement;
    expect(deleteOla()).toHaveAttribute('title', 'Remover');
    await user.click(deleteOla());
    await waitFor(() => expect(log).toHaveBeenCalledWith('Failed to delete command'));
    expect(screen.getByText('/Ola')).toBeInTheDocument();
    reply = { status: 500, json: {} };
    await user.click(deleteOla());
    await waitFor(() => expect(screen.queryByText('/Ola')).toBeNull());
    expect(service.find('DELETE', '/api/commands/c1')).toHaveLength(2);
    await waitFor(() => expect(syncs(bridge).at(-1)).toEqual(['c2']));
  });

  it('goes back with "← Voltar"', async () => {
    const { onBack, user } = setup('member');
    await user.click(screen.getByText('← Voltar'));
    expect(onBack).toHaveBeenCalledTimes(1);
  });
});
