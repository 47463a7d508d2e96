/**
 * Placeholder names of a command text: each "{" followed by one or more
 * characters other than "}" and then "}", left to right without overlap;
 * every name once, in order of first appearance.
 */
export function listPlaceholders(text: string): string[] {
  const names: string[] = [];
  for (const match of text.matchAll(/\{([^}]+)\}/g)) {
    const name = match[1];
    if (!names.includes(name)) names.push(name);
  }
  return names;
}
