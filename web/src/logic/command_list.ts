export interface ServiceCommand {
  id: string;
  trigger: string;
  template: string;
  description?: string;
  category?: string;
}

export const CATEGORIES = [
  'Saudações',
  'Vendas',
  'Suporte',
  'Follow-up',
  'Reclamações',
  'Agradecimento',
  'Preços',
  'Atraso',
  'Despedida',
  'Promoções',
];

export const DEFAULT_CATEGORY = 'Geral';

export interface CommandGroup {
  name: string;
  commands: ServiceCommand[];
}

function shownText(command: ServiceCommand): string {
  return command.description ? command.description : String(command.template ?? '');
}

export function commandSummary(command: ServiceCommand): string {
  return shownText(command);
}

/** Commands that match the search, grouped by category in order of first appearance. */
export function groupCommands(list: ServiceCommand[], search: string): CommandGroup[] {
  const needle = search.toLowerCase();
  const groups: CommandGroup[] = [];
  for (const command of list) {
    if (needle !== '') {
      const inTrigger = String(command.trigger ?? '').toLowerCase().includes(needle);
      const inText = shownText(command).toLowerCase().includes(needle);
      if (!inTrigger && !inText) continue;
    }
    const name = command.category ? command.category : DEFAULT_CATEGORY;
    let group = groups.find((g) => g.name === name);
    if (!group) {
      group = { name, commands: [] };
      groups.push(group);
    }
    group.commands.push(command);
  }
  return groups;
}

/** The native side's command record: id, trigger and template in that order. */
export function nativeCommands(list: ServiceCommand[]): { id: string; trigger: string; template: string }[] {
  return list.map((c) => ({ id: c.id, trigger: c.trigger, template: c.template }));
}
