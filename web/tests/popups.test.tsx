import { describe, expect, it } from 'vitest';
import { act, render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { PreviewView } from '../src/views/PreviewView';
import { StatusView } from '../src/views/StatusView';
import { installBridge } from './doubles';

async function renderPreview() {
  const bridge = installBridge('preview');
  render(<PreviewView />);
  await act(async () => {}); // let the subscriptions complete
  return bridge;
}

const panelText = (which: 'original' | 'refactored') =>
  document.querySelector(`.preview-panel-${which} .preview-panel-content`)!.textContent;

describe('preview view', () => {
  it('streams A, AB, ABC as replacements with the cursor, then offers accept and discard', async () => {
    const bridge = await renderPreview();
    expect(panelText('original')).toBe('Aguardando...');
    expect(panelText('refactored')).toBe('Reescrevendo...');
    act(() => bridge.emit('refactor-reset', null));
    for (const chunk of ['A', 'AB', 'ABC']) act(() => bridge.emit('refactor-chunk', chunk));
    expect(panelText('refactored')).toBe('ABC▋');
    expect(panelText('original')).toBe('Aguardando...');
    expect(document.querySelector('.preview-actions')).toBeNull();

    act(() => bridge.emit('refactor-done', { original: 'abc', refactored: 'ABC' }));
    expect(panelText('original')).toBe('abc');
    expect(panelText('refactored')).toBe('ABC');
    expect(document.querySelector('.cursor')).toBeNull();

    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Aceitar e colar' }));
    await user.click(screen.getByRole('button', { name: 'Aceitar e colar' }));
    await user.click(screen.getByRole('button', { name: 'Descartar' }));
    expect(bridge.calls).toEqual([
      { cmd: 'accept_refactor', args: { text: 'ABC', originalText: 'abc' } },
      { cmd: 'accept_refactor', args: { text: 'ABC', originalText: 'abc' } },
      { cmd: 'discard_refactor', args: {} },
    ]);
  });

  it('shows errors, retries into waiting keeping the captured text, and a chunk clears an error', async () => {
    const bridge = await renderPreview();
    act(() => bridge.emit('refactor-done', { original: 'texto', refactored: 'Texto' }));
    act(() => bridge.emit('refactor-error', 'Sem conexão com o servidor. Verifique sua internet.'));
    expect(screen.getByText('Sem conexão com o servidor. Verifique sua internet.')).toHaveClass('preview-error-message');
    expect(document.querySelector('.preview-panels')).toBeNull();

    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Tentar novamente' }));
    expect(panelText('original')).toBe('texto');
    expect(panelText('refactored')).toBe('Reescrevendo...');
    expect(bridge.calls).toEqual([{ cmd: 'retry_refactor', args: {} }]);

    act(() => bridge.emit('refactor-error', ''));
    expect(screen.getByText('Ocorreu um erro. Tente novamente.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Fechar' }));
    expect(bridge.calls.at(-1)).toEqual({ cmd: 'discard_refactor', args: {} });
    expect(screen.getByText('Ocorreu um erro. Tente novamente.')).toBeInTheDocument();

    act(() => bridge.emit('refactor-chunk', 'Novo'));
    expect(document.querySelector('.preview-error')).toBeNull();
    expect(panelText('refactored')).toBe('Novo▋');
  });

  it('keeps the state after a refused retry', async () => {
    const bridge = await renderPreview();
    bridge.refuse.set('retry_refactor', 'no state');
    act(() => bridge.emit('refactor-error', 'x'));
    await userEvent.setup().click(screen.getByRole('button', { name: 'Tentar novamente' }));
    expect(panelText('refactored')).toBe('Reescrevendo...');
  });

  it('marks the panel and its header as drag regions', async () => {
    await renderPreview();
    expect(document.querySelector('.preview-container')).toHaveAttribute('data-wendra-drag-region');
    expect(document.querySelector('.preview-header')).toHaveAttribute('data-wendra-drag-region');
  });
});

describe('status view', () => {
  it('shows progress, partial text cut at 80 characters, and a new progress empties the partial', async () => {
    const bridge = installBridge('status');
    render(<StatusView />);
    await act(async () => {});
    const line = () => document.querySelector('.status-text')!.textContent;
    expect(line()).toBe('Reescrevendo...');
    act(() => bridge.emit('status-chunk', 'y'.repeat(81)));
    expect(line()).toBe(`${'y'.repeat(80)}…`);
    act(() => bridge.emit('status-chunk', 'a\nb'));
    expect(line()).toBe('a b');
    act(() => bridge.emit('status-update', 'Quase lá'));
    expect(line()).toBe('Quase lá');
  });
});
