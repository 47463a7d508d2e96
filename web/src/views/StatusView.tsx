import { useEffect, useState } from 'preact/hooks';
import { listen_event } from '../platform';
import { statusLine } from '../logic/status_line';
import { DRAG_REGION } from './PreviewView';

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function StatusView() {
  const [progress, setProgress] = useState('Reescrevendo...');
  const [partial, setPartial] = useState('');

  useEffect(() => {
    const subscriptions = [
      listen_event('status-update', (payload) => {
        setProgress(text(payload));
        setPartial('');
      }),
      listen_event('status-chunk', (payload) => setPartial(text(payload))),
    ];
    return () => {
      for (const subscription of subscriptions) subscription.then((stop) => stop(), () => {});
    };
  }, []);

  return (
    <main class="status-container" {...DRAG_REGION}>
      <h1 class="visually-hidden">Wendra</h1>
      <div class="status-spinner" />
      <div class="status-text">{statusLine(progress, partial)}</div>
    </main>
  );
}
