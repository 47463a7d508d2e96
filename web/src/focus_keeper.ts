// Keeps the keyboard focus on the page when what held it goes away. A button that opens a form,
// closes a panel, deletes a row or changes the screen is removed by its own press, and the
// browser then drops the focus to the page body, where a keyboard user has to start over. The
// focus moves instead to the content that replaced it: the heading of a new screen, else the
// first control of what was added, else the view's main heading.

const CONTROLS =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [href], [tabindex]:not([tabindex="-1"])';

function focusHeading(heading: HTMLElement) {
  // A heading takes the focus from a script only; Tab still passes it by.
  if (!heading.hasAttribute('tabindex')) heading.setAttribute('tabindex', '-1');
  heading.focus();
}

function byDocumentOrder(a: Element, b: Element): number {
  return a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1;
}

/** Where the focus goes after `added` replaced the focused element inside `root`. */
export function focusTarget(root: Element, added: Element[]): HTMLElement | null {
  const fresh = added.filter((e) => e.isConnected && root.contains(e)).sort(byDocumentOrder);
  for (const element of fresh) {
    const heading = element.matches('h1') ? element : element.querySelector('h1');
    if (heading instanceof HTMLElement) return heading;
  }
  for (const element of fresh) {
    const control = element.matches(CONTROLS) ? element : element.querySelector(CONTROLS);
    if (control instanceof HTMLElement) return control;
  }
  return root.querySelector<HTMLElement>('h1');
}

/** Watches `root` from now on; returns the function that stops watching. */
export function keepFocus(root: HTMLElement): () => void {
  let lastFocused: Element | null = null;
  const onFocusIn = (event: FocusEvent) => {
    if (event.target instanceof Element) lastFocused = event.target;
  };
  document.addEventListener('focusin', onFocusIn);

  const observer = new MutationObserver((records) => {
    const active = document.activeElement;
    const dropped = !active || active === document.body || !active.isConnected;
    if (!dropped || !lastFocused || lastFocused.isConnected) return;
    const added: Element[] = [];
    for (const record of records) {
      for (const node of record.addedNodes) if (node instanceof Element) added.push(node);
    }
    const target = focusTarget(root, added);
    if (!target) return;
    if (target.matches('h1')) focusHeading(target);
    else target.focus();
  });
  observer.observe(root, { childList: true, subtree: true });
  return () => {
    observer.disconnect();
    document.removeEventListener('focusin', onFocusIn);
  };
}
