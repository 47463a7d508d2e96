// The main view's loads and its pushes of the session values to the native side.
import { invoke_command } from './platform';
import { API_BASE } from './settings';
import { readSessionToken } from './session_token';
import { authorizedFetch, enc, JSON_HEADERS, probeService, serviceUrl } from './service';
import { pickLastUsed, type LastUsedEntry } from './logic/last_used';
import { nativeCommands, type ServiceCommand } from './logic/command_list';
import { objectEntries } from './logic/json_lists';

export interface User {
  email: string;
  name: string;
  id: string;
}

export interface Organization {
  id: string;
  name: string;
  role?: string;
}

/** Where the loads put their results (the main view's state setters). */
export interface SessionSink {
  setOrganizations(list: Organization[]): void;
  setCurrentOrg(org: Organization | null): void;
  setCommandCount(count: number): void;
  setLastUsed(list: LastUsedEntry[]): void;
  showBrandNotice(): void;
  /** Whether the id is the current organisation's (the empty text when there is none). */
  isCurrentOrg(orgId: string): boolean;
}

export const DNA_SEEN_PREFIX = 'wendra_dna_seen_';
export const APP_INSTALLED_PREFIX = 'wendra_app_installed_';

function storedToken(): string {
  return readSessionToken() ?? '';
}

/** Reads the signed-in user; null when the service does not accept the session. */
export async function fetchSessionUser(): Promise<User | null> {
  try {
    const response = await authorizedFetch(serviceUrl('/api/session'));
    if (!response.ok) return null;
    const answer = await response.json();
    const user = answer?.user;
    if (!user || typeof user !== 'object') return null;
    return { email: user.email, name: user.name, id: user.id };
  } catch {
    return null;
  }
}

/** Reloads the organisation's command list and pushes it; rejects on any failure. */
export async function loadCommands(orgId: string, sink: SessionSink): Promise<void> {
  const response = await authorizedFetch(serviceUrl(`/api/commands?orgId=${enc(orgId)}`));
  const answer = await response.json();
  // An answer for an organisation the user has switched away from must not
  // replace the current organisation's commands, here or on the native side.
  if (!sink.isCurrentOrg(orgId)) return;
  const commands = nativeCommands(objectEntries<ServiceCommand>(answer?.commands));
  sink.setCommandCount(commands.length);
  await invoke_command('sync_commands', { commands });
}

export async function loadLastUsed(orgId: string, userId: string, sink: SessionSink): Promise<void> {
  try {
    const path = `/api/history?orgId=${enc(orgId)}&userId=${enc(userId)}&limit=10`;
    const answer = await (await authorizedFetch(serviceUrl(path))).json();
    if (sink.isCurrentOrg(orgId)) sink.setLastUsed(pickLastUsed(answer?.history));
  } catch {
    // the list stays as it was
  }
}

export async function checkBrandProfile(orgId: string, sink: SessionSink): Promise<void> {
  try {
    const answer = await (await authorizedFetch(serviceUrl(`/api/brand-dna?orgId=${enc(orgId)}`))).json();
    const updatedAt = answer?.updatedAt;
    if (!sink.isCurrentOrg(orgId)) return;
    if (updatedAt === undefined || updatedAt === null || updatedAt === '') return;
    const dismissed = localStorage.getItem(DNA_SEEN_PREFIX + orgId);
    if (dismissed === null || new Date(updatedAt).getTime() > Number(dismissed)) sink.showBrandNotice();
  } catch {
    // nothing changes
  }
}

export function dismissBrandNotice(orgId: string | undefined): void {
  if (orgId !== undefined) localStorage.setItem(DNA_SEEN_PREFIX + orgId, String(Date.now()));
}

function sendInstallEvent(userId: string, orgId: string): void {
  const key = APP_INSTALLED_PREFIX + userId;
  if (localStorage.getItem(key) !== null) return;
  authorizedFetch(serviceUrl('/api/user/event'), {
    method: 'POST',
    headers: JSON_HEADERS,
    body: JSON.stringify({ event: 'app_installed', properties: { org_id: orgId } }),
  }).then(
    () => localStorage.setItem(key, '1'),
    () => {},
  );
}

/**
 * Loads the user's organisations, makes the first one current and pushes the
 * session to the native side. A user without organisations pushes nothing.
 * Never rejects: a failing step ends the load there.
 */
export async function loadOrganizations(userId: string, sink: SessionSink): Promise<void> {
  try {
    const response = await authorizedFetch(serviceUrl(`/api/organizations?userId=${enc(userId)}`));
    if (!response.ok) return;
    const answer = await response.json();
    const list = objectEntries<Organization>(answer?.organizations);
    sink.setOrganizations(list);
    if (list.length === 0) return;
    const org = list[0];
    sink.setCurrentOrg(org);
    await invoke_command('sync_org', { orgId: org.id, orgName: org.name });
    await invoke_command('set_api_url', { url: API_BASE });
    await invoke_command('sync_user', { userId });
    await invoke_command('sync_token', { token: storedToken() });
    await loadCommands(org.id, sink);
    void loadLastUsed(org.id, userId, sink);
    void checkBrandProfile(org.id, sink);
    probeService().catch(() => {});
    sendInstallEvent(userId, org.id);
  } catch {
    // ends without a message; the home screen is shown all the same
  }
}

/** Makes another organisation current and pushes it; never rejects. */
export async function switchOrganization(org: Organization, userId: string, sink: SessionSink): Promise<void> {
  sink.setCurrentOrg(org);
  try {
    await invoke_command('sync_org', { orgId: org.id, orgName: org.name });
    await invoke_command('sync_token', { token: storedToken() });
    await loadCommands(org.id, sink);
    void loadLastUsed(org.id, userId, sink);
    void checkBrandProfile(org.id, sink);
  } catch {
    // ends without a message; the chosen organisation stays current
  }
}

/**
 * Empties the native session at sign-out: no token, no organisation, no commands, so that
 * captures made before the next sign-in go to no one's account. The pushes go out in this
 * order, ahead of anything a later sign-in pushes; a refusal is ignored.
 */
export function clearNativeSession(): void {
  for (const [name, args] of [
    ['sync_token', { token: '' }],
    ['sync_org', { orgId: '', orgName: '' }],
    ['sync_commands', { commands: [] }],
  ] as const) {
    invoke_command(name, args).catch(() => {});
  }
}
