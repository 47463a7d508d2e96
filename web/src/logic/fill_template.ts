/**
 * Fills a command text: for each edited field, in the order the fields were
 * first edited (the map's insertion order), every "{name}" becomes the value
 * exactly as typed. Empty values and unedited fields keep their markers.
 */
export function fillTemplate(template: string, values: Map<string, string>): string {
  let text = template;
  for (const [name, value] of values) {
    if (value === '') continue;
    // split/join inserts the value literally ("$&" and the like stay as typed).
    text = text.split(`{${name}}`).join(value);
  }
  return text;
}
