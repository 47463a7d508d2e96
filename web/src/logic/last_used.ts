import { objectEntries } from './json_lists';

export interface LastUsedEntry {
  trigger: string;
  text: string;
}

const LAST_USED_COUNT = 4;

/** The most recent distinct slash commands of a history list, at most four. */
export function pickLastUsed(history: unknown): LastUsedEntry[] {
  const picked: LastUsedEntry[] = [];
  for (const entry of objectEntries(history)) {
    if (entry.type !== 'command') continue;
    const trigger = entry.trigger;
    if (typeof trigger !== 'string' || trigger === '') continue;
    if (picked.some((p) => p.trigger === trigger)) continue;
    picked.push({ trigger, text: typeof entry.originalText === 'string' ? entry.originalText : '' });
    if (picked.length === LAST_USED_COUNT) break;
  }
  return picked;
}
