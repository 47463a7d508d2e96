const HAND_BACK_PREFIX = 'wendra://auth';

// When the user last started a browser sign-in from this page. Kept in local storage so that a
// hand-back link that starts the program still finds it.
export const BROWSER_SIGN_IN_KEY = 'wendra_browser_sign_in_started';

/** How long after a browser sign-in was started its hand-back is accepted. */
export const HAND_BACK_WINDOW_MS = 10 * 60 * 1000;

/** Sign-in codes carried by hand-back links, one per matching link, in order. */
export function handBackCodes(links: readonly string[]): string[] {
  const codes: string[] = [];
  for (const link of links) {
    if (!link.startsWith(HAND_BACK_PREFIX)) continue;
    let url: URL;
    try {
      url = new URL(link);
    } catch {
      continue;
    }
    const code = url.searchParams.get('code');
    if (code) codes.push(code);
  }
  return codes;
}

export function markBrowserSignInStarted(now = Date.now()): void {
  localStorage.setItem(BROWSER_SIGN_IN_KEY, String(now));
}

/**
 * Ends a browser sign-in that is still waiting for its hand-back. Called whenever a session
 * begins some other way (a sign-in or sign-up by email, a session restored) and at sign-out:
 * a link that comes afterwards belongs to no sign-in of this page.
 */
export function endBrowserSignIn(): void {
  localStorage.removeItem(BROWSER_SIGN_IN_KEY);
}

/**
 * Whether a hand-back may be taken now: a browser sign-in was started from this page within the
 * bound. Taking it uses the mark up, so one started sign-in accepts one hand-back; a link that
 * comes without one (another page or program opening it) is ignored.
 */
export function takeBrowserSignIn(now = Date.now()): boolean {
  const stored = localStorage.getItem(BROWSER_SIGN_IN_KEY);
  if (stored === null) return false;
  endBrowserSignIn();
  const age = now - Number(stored);
  return age >= 0 && age <= HAND_BACK_WINDOW_MS;
}
