const HAND_BACK_PREFIX = 'wendra://auth';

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
