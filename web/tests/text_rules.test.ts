import { describe, expect, it } from 'vitest';
import { listPlaceholders } from '../src/logic/placeholders';
import { fillTemplate } from '../src/logic/fill_template';
import { statusLine } from '../src/logic/status_line';
import { pickLastUsed } from '../src/logic/last_used';
import { handBackCodes } from '../src/logic/hand_back';
import { groupCommands } from '../src/logic/command_list';
import { viewForLabel } from '../src/view_choice';
import placeholderLists from '../../tests/fixtures/placeholder_lists.json';

describe('listPlaceholders', () => {
  // The table the native placeholder list is checked against too.
  it.each(placeholderLists.cases)('$text gives $names', ({ text, names }) => {
    expect(listPlaceholders(text)).toEqual(names);
  });
});

describe('fillTemplate', () => {
  it('fills a repeated marker everywhere and keeps untouched and emptied markers', () => {
    const values = new Map([
      ['nome', 'Ana'],
      ['pedido', ''],
    ]);
    expect(fillTemplate('Oi {nome}, {nome}! Pedido {pedido}, prazo {prazo}.', values)).toBe(
      'Oi Ana, Ana! Pedido {pedido}, prazo {prazo}.',
    );
  });

  it('inserts dollar signs exactly as typed', () => {
    const values = new Map([['preco', "R$ 10 $& $$ $1 $'"]]);
    expect(fillTemplate('Total: {preco}', values)).toBe("Total: R$ 10 $& $$ $1 $'");
  });

  it('replaces in the order the fields were first edited', () => {
    const values = new Map([
      ['a', '{b}'],
      ['b', 'B'],
    ]);
    expect(fillTemplate('{a}', values)).toBe('B');
  });
});

describe('statusLine', () => {
  const eighty = 'x'.repeat(80);
  it.each([
    ['', 'Reescrevendo...'],
    [eighty, eighty],
    [`${eighty}y`, `${eighty}…`],
    ['um\ndois\r\ntres', 'um dois\r tres'],
  ])('partial %j shows %j', (partial, line) => {
    expect(statusLine('Reescrevendo...', partial)).toBe(line);
  });

  it('replaces line feeds only within the first 80 characters', () => {
    expect(statusLine('', `${'a'.repeat(79)}\n\n`)).toBe(`${'a'.repeat(79)} …`);
  });
});

describe('pickLastUsed', () => {
  it('takes distinct slash commands in order, at most four', () => {
    const history = [
      { type: 'refactor', originalText: 'texto' },
      ...['a', 'a', 'b', 'c', 'd', 'e'].map((t) => ({ type: 'command', trigger: t, originalText: `t-${t}` })),
    ];
    expect(pickLastUsed(history)).toEqual([
      { trigger: 'a', text: 't-a' },
      { trigger: 'b', text: 't-b' },
      { trigger: 'c', text: 't-c' },
      { trigger: 'd', text: 't-d' },
    ]);
  });

  it('skips commands with an empty trigger and survives a missing list', () => {
    expect(pickLastUsed([{ type: 'command', trigger: '', originalText: 'x' }])).toEqual([]);
    expect(pickLastUsed(undefined)).toEqual([]);
  });
});

describe('handBackCodes', () => {
  it.each([
    [['wendra://auth?code=abc'], ['abc']],
    [['wendra://authorize?code=xyz'], ['xyz']],
    [['wendra://auth'], []],
    [['wendra://auth?code='], []],
    [['https://example.com/?code=abc', 'wendra://other?code=1'], []],
    [['wendra://auth?code=a', 'wendra://auth?code=b'], ['a', 'b']],
  ])('%j gives %j', (links, codes) => {
    expect(handBackCodes(links)).toEqual(codes);
  });
});

describe('groupCommands', () => {
  const list = [
    { id: '1', trigger: 'Ola', template: 'Olá {nome}', category: 'Saudações' },
    { id: '2', trigger: 'preco', template: 'tabela secreta', description: 'Lista de preços' },
    { id: '3', trigger: 'tchau', template: 'Até logo', category: 'Saudações' },
  ];

  it('groups by category in order of first command, "Geral" for none', () => {
    const groups = groupCommands(list, '');
    expect(groups.map((g) => [g.name, g.commands.map((c) => c.id)])).toEqual([
      ['Saudações', ['1', '3']],
      ['Geral', ['2']],
    ]);
  });

  it('searches triggers ignoring case, and the description instead of the template', () => {
    expect(groupCommands(list, 'ola').flatMap((g) => g.commands.map((c) => c.id))).toEqual(['1']);
    expect(groupCommands(list, 'secreta')).toEqual([]);
    expect(groupCommands(list, 'PREÇOS').flatMap((g) => g.commands.map((c) => c.id))).toEqual(['2']);
  });
});

describe('viewForLabel', () => {
  it.each([
    ['main', 'main'],
    ['status', 'status'],
    ['preview', 'preview'],
    ['other', 'main'],
    ['', 'main'],
  ])('%j draws the %s view', (label, view) => {
    expect(viewForLabel(label)).toBe(view);
  });
});
