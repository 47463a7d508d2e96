const STATUS_LINE_LENGTH = 80;

/** The status strip's one line: the progress text, or the start of the partial text. */
export function statusLine(progress: string, partial: string): string {
  if (partial === '') return progress;
  const head = partial.slice(0, STATUS_LINE_LENGTH).replace(/\n/g, ' ');
  return partial.length > STATUS_LINE_LENGTH ? `${head}…` : head;
}
