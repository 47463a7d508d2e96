export type View = 'main' | 'preview' | 'status';

export function viewForLabel(label: string): View {
  if (label === 'status') return 'status';
  if (label === 'preview') return 'preview';
  return 'main';
}
