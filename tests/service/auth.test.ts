// Accounts and sessions against the running service: registration rules,
// sign-in, refresh rotation, handoff codes, the session list and bans.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { HubConnectionState, type HubConnection } from '@microsoft/signalr';
import { connectHub } from '../support/hub.ts';
import {
  api,
  loginUser,
  registerUser,
  requiredDocuments,
  startService,
  type RunningService,
} from '../support/service.ts';

let svc: RunningService;
before(async () => {
  svc = await startService();
});
after(async () => {
  await svc?.stop();
});

function expOf(token: string): number {
  const payload = token.split('.')[1]!.replace(/-/g, '+').replace(/_/g, '/');
  return JSON.parse(Buffer.from(payload, 'base64').toString('utf8')).exp;
}

test('the legal catalogue gives each document its label, date and sections', async () => {
  const { status, body } = await api(svc, 'GET', '/legal/catalog');
  assert.equal(status, 200);
  assert.ok(body.documents.some((d: any) => d.requiredForRegistration));
  for (const d of body.documents) {
    for (const key of ['slug', 'version', 'title', 'summary', 'eyebrow']) assert.ok(typeof d[key] === 'string' && d[key] !== '', `${d.slug}.${key}`);
    assert.match(d.updatedAt, /^\d{4}-\d{2}-\d{2}$/, d.slug);
    assert.ok(Array.isArray(d.sections) && d.sections.length > 0, d.slug);
    for (const sec of d.sections) {
      assert.ok(typeof sec.title === 'string' && sec.title !== '');
      assert.ok(sec.paragraphs.every((p: unknown) => typeof p === 'string'));
      assert.ok(sec.bullets.every((b: unknown) => typeof b === 'string'));
      assert.ok(sec.paragraphs.length + sec.bullets.length > 0, `${d.slug}: ${sec.title} says something`);
    }
  }
});

test('registration answers the sign-in result with the full user record', async () => {
  const docs = await requiredDocuments(svc);
  assert.ok(docs.length >= 1);
  const res = await api(svc, 'POST', '/auth/register', {
    username: 'reg.user_1',
    displayName: '  Reg User  ',
    email: 'Reg.User@Example.test',
    password: 'long-enough',
    acceptedLegalDocuments: docs,
  });
  assert.equal(res.status, 200, JSON.stringify(res.body));
  const { user, accessToken, refreshToken } = res.body;
  assert.deepEqual(Object.keys(user).sort(), [
    'aboutMe', 'allowDirectMessagesFromNonFriends', 'avatarUrl', 'bannerUrl', 'displayName', 'email', 'id',
    'isPlatformAdmin', 'pronouns', 'status', 'username',
  ]);
  assert.match(user.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(user.displayName, 'Reg User');
  assert.equal(user.allowDirectMessagesFromNonFriends, true);
  assert.equal(typeof refreshToken, 'string');
  const lifetime = expOf(accessToken) - Date.now() / 1000;
  assert.ok(lifetime > 800 && lifetime <= 900, `access token lives ${lifetime}s`);

  // The display name defaults to the user name.
  const plain = await registerUser(svc, 'plain');
  assert.equal(plain.user.displayName, plain.user.username);
});

test('registration refuses bad input with the catalogue codes and creates nothing', async () => {
  const docs = await requiredDocuments(svc);
  const taken = await registerUser(svc, 'taken');
  const base = { username: 'fresh.name', email: 'fresh@example.test', password: 'long-enough', acceptedLegalDocuments: docs };
  const cases: [string, Record<string, unknown>, number, string][] = [
    ['upper-case name', { username: 'Fresh' }, 400, 'auth.username_invalid'],
    ['short name', { username: 'ab' }, 400, 'auth.username_invalid'],
    ['double separator', { username: 'a..b' }, 400, 'auth.username_invalid'],
    ['name not a string', { username: 42 }, 400, 'auth.username_invalid'],
    ['bad e-mail', { email: 'no-at-sign' }, 400, 'auth.email_invalid'],
    ['no password', { password: '' }, 400, 'auth.credential_required'],
    ['no documents', { acceptedLegalDocuments: [] }, 400, 'auth.legal_documents_required'],
    ['old version', { acceptedLegalDocuments: docs.map((d) => ({ ...d, version: 'old' })) }, 400, 'auth.legal_documents_required'],
    ['name taken (any case)', { username: taken.user.username }, 409, 'auth.username_taken'],
    ['e-mail taken (any case)', { email: taken.user.email.toUpperCase() }, 409, 'auth.email_taken'],
  ];
  for (const [why, patch, status, code] of cases) {
    const res = await api(svc, 'POST', '/auth/register', { ...base, ...patch });
    assert.equal(res.status, status, why);
    assert.equal(res.body.code, code, why);
    assert.equal(typeof res.body.message, 'string', why);
    assert.deepEqual(typeof res.body.metadata, 'object', why);
  }
  const missing = await api(svc, 'POST', '/auth/register', { ...base, acceptedLegalDocuments: [] });
  assert.deepEqual(missing.body.metadata.missing.sort(), docs.map((d) => d.slug).sort());
  // None of the refused attempts made the account.
  const login = await api(svc, 'POST', '/auth/login', { identifier: 'fresh.name', password: 'long-enough' });
  assert.equal(login.status, 401);
});

test('login by user name or e-mail in any case; wrong or missing credentials refused', async () => {
  const u = await registerUser(svc, 'login');
  for (const identifier of [u.user.username, u.user.email, u.user.email.toUpperCase(), u.user.username.toUpperCase()]) {
    const signedIn = await loginUser(svc, identifier, u.password);
    assert.equal(signedIn.user.id, u.user.id, identifier);
  }
  const wrong = await api(svc, 'POST', '/auth/login', { identifier: u.user.username, password: 'nope-nope' });
  assert.equal(wrong.status, 401);
  assert.equal(wrong.body.code, 'auth.invalid_credentials');
  const unknown = await api(svc, 'POST', '/auth/login', { identifier: 'nobody-here', password: 'nope-nope' });
  assert.deepEqual([unknown.status, unknown.body.code], [401, 'auth.invalid_credentials']);
  const empty = await api(svc, 'POST', '/auth/login', { identifier: '', password: '' });
  assert.deepEqual([empty.status, empty.body.code], [400, 'auth.credential_required']);
});

test('refresh rotates the pair; a replayed token ends its session', async () => {
  const u = await registerUser(svc, 'rotate');
  const first = await api(svc, 'POST', '/auth/refresh', { token: u.refreshToken });
  assert.equal(first.status, 200);
  assert.notEqual(first.body.refreshToken, u.refreshToken);
  assert.equal(first.body.user.id, u.user.id);
  const me = await api(svc, 'GET', '/users/me', undefined, first.body.accessToken);
  assert.equal(me.body.id, u.user.id);

  // The old token is spent; presenting it again means someone copied it.
  const replay = await api(svc, 'POST', '/auth/refresh', { token: u.refreshToken });
  assert.deepEqual([replay.status, replay.body.code], [401, 'auth.refresh_token_invalid']);
  const afterReplay = await api(svc, 'POST', '/auth/refresh', { token: first.body.refreshToken });
  assert.equal(afterReplay.status, 401);
  assert.equal((await api(svc, 'GET', '/users/me', undefined, first.body.accessToken)).status, 401);

  for (const body of [{ token: 'garbage' }, { token: 5 }, {}]) {
    const res = await api(svc, 'POST', '/auth/refresh', body);
    assert.deepEqual([res.status, res.body.code], [401, 'auth.refresh_token_invalid'], JSON.stringify(body));
  }
});

test('a short access token lifetime expires tokens; refresh brings a working one', async () => {
  const short = await startService({ accessTokenTtlSeconds: 1 });
  try {
    const u = await registerUser(short, 'short');
    assert.ok(expOf(u.accessToken) - Date.now() / 1000 <= 1.01);
    await sleep(2100);
    const expired = await api(short, 'GET', '/users/me', undefined, u.accessToken);
    assert.deepEqual([expired.status, expired.body.code], [401, 'auth.authentication_required']);
    const renewed = await api(short, 'POST', '/auth/refresh', { token: u.refreshToken });
    assert.equal(renewed.status, 200);
    // The new token is a fresh one (using it within its one second would time the machine, not the service).
    assert.ok(expOf(renewed.body.accessToken) > expOf(u.accessToken));
  } finally {
    await short.stop();
  }
});

test('handoff codes are minted by a signed-in user and work exactly once', async () => {
  const u = await registerUser(svc, 'handoff');
  assert.equal((await api(svc, 'POST', '/auth/handoff', {})).status, 401);
  const minted = await api(svc, 'POST', '/auth/handoff', {}, u.accessToken);
  assert.equal(minted.status, 200);
  assert.ok(Date.parse(minted.body.expiresAt) > Date.now());
  const exchanged = await api(svc, 'POST', '/auth/handoff/exchange', { code: minted.body.code });
  assert.equal(exchanged.status, 200);
  assert.equal(exchanged.body.user.id, u.user.id);
  assert.ok(exchanged.body.accessToken && exchanged.body.refreshToken);

  const again = await api(svc, 'POST', '/auth/handoff/exchange', { code: minted.body.code });
  assert.deepEqual([again.status, again.body.code], [400, 'auth.handoff_code_invalid']);
  const unknown = await api(svc, 'POST', '/auth/handoff/exchange', { code: 'made-up' });
  assert.equal(unknown.body.code, 'auth.handoff_code_invalid');
  const none = await api(svc, 'POST', '/auth/handoff/exchange', {});
  assert.deepEqual([none.status, none.body.code], [400, 'auth.handoff_code_required']);
});

test('sessions: listed with the current one marked, revoked singly or all but the current', async () => {
  const u = await registerUser(svc, 'sessions');
  const second = await loginUser(svc, u.user.username, u.password);
  const third = await loginUser(svc, u.user.email, u.password);
  const other = await registerUser(svc, 'stranger');

  const listed = await api(svc, 'GET', '/auth/sessions', undefined, u.accessToken, { 'X-Refresh-Token': second.refreshToken });
  assert.equal(listed.status, 200);
  assert.equal(listed.body.length, 3);
  const current = listed.body.filter((s: any) => s.isCurrent);
  assert.equal(current.length, 1);
  for (const s of listed.body) {
    assert.deepEqual(Object.keys(s).sort(), ['deviceLabel', 'id', 'ipAddress', 'isCurrent', 'lastSeenAt', 'userAgent']);
  }

  // Someone else's session is not found for this user.
  const foreign = await api(svc, 'DELETE', `/auth/sessions/${current[0].id}`, undefined, other.accessToken);
  assert.equal(foreign.status, 404);
  assert.equal((await api(svc, 'POST', '/auth/refresh', { token: second.refreshToken })).status === 200, true);

  const third2 = await api(svc, 'GET', '/auth/sessions', undefined, third.accessToken, { 'X-Refresh-Token': third.refreshToken });
  const thirdId = third2.body.find((s: any) => s.isCurrent).id;
  assert.equal((await api(svc, 'DELETE', `/auth/sessions/${thirdId}`, undefined, u.accessToken)).status, 204);
  assert.equal((await api(svc, 'GET', '/users/me', undefined, third.accessToken)).status, 401);
  assert.equal((await api(svc, 'POST', '/auth/refresh', { token: third.refreshToken })).status, 401);
  assert.equal((await api(svc, 'DELETE', `/auth/sessions/${thirdId}`, undefined, u.accessToken)).status, 404);

  const revoked = await api(svc, 'POST', '/auth/sessions/revoke-others', {}, u.accessToken, { 'X-Refresh-Token': u.refreshToken });
  assert.equal(revoked.status, 204);
  const left = await api(svc, 'GET', '/auth/sessions', undefined, u.accessToken, { 'X-Refresh-Token': u.refreshToken });
  assert.equal(left.body.length, 1);
  assert.equal(left.body[0].isCurrent, true);
  // The stranger's own session was never touched.
  assert.equal((await api(svc, 'GET', '/users/me', undefined, other.accessToken)).status, 200);
});

test('revoking a session closes its hub connections and only those', async () => {
  const u = await registerUser(svc, 'hubsessions');
  const second = await loginUser(svc, u.user.username, u.password);
  const third = await loginUser(svc, u.user.username, u.password);
  const open: HubConnection[] = [];
  try {
    const [own, revoked, later] = await Promise.all([u, second, third].map((s) => connectHub(svc.origin, s.accessToken, open)));
    const ended = (c: HubConnection) => new Promise<void>((resolve) => c.onclose(() => resolve()));
    const revokedEnded = ended(revoked);
    const sessions = await api(svc, 'GET', '/auth/sessions', undefined, second.accessToken, { 'X-Refresh-Token': second.refreshToken });
    const secondId = sessions.body.find((s: any) => s.isCurrent).id;
    assert.equal((await api(svc, 'DELETE', `/auth/sessions/${secondId}`, undefined, u.accessToken)).status, 204);
    await revokedEnded;
    assert.equal((await api(svc, 'POST', '/auth/refresh', { token: second.refreshToken })).status, 401);
    // The other sessions' connections still answer.
    assert.equal(own.state, HubConnectionState.Connected);
    await later.invoke('Ping');

    const laterEnded = ended(later);
    const others = await api(svc, 'POST', '/auth/sessions/revoke-others', {}, u.accessToken, { 'X-Refresh-Token': u.refreshToken });
    assert.equal(others.status, 204);
    await laterEnded;
    await own.invoke('Ping');
    assert.equal(own.state, HubConnectionState.Connected);
  } finally {
    await Promise.all(open.map((c) => c.stop()));
  }
});

test('profile updates validate each field and return the user', async () => {
  const u = await registerUser(svc, 'profile');
  const t = u.accessToken;
  const set = await api(svc, 'PATCH', '/users/me', { displayName: ' New Name ', aboutMe: 'hello', pronouns: 'they' }, t);
  assert.equal(set.status, 200);
  assert.deepEqual([set.body.displayName, set.body.aboutMe, set.body.pronouns], ['New Name', 'hello', 'they']);
  const cleared = await api(svc, 'PATCH', '/users/me', { clearAboutMe: true, clearPronouns: true }, t);
  assert.deepEqual([cleared.body.aboutMe, cleared.body.pronouns], [null, null]);
  assert.equal((await api(svc, 'PATCH', '/users/me', { status: 'dnd' }, t)).body.status, 'dnd');
  assert.equal((await api(svc, 'PATCH', '/users/me', { allowDirectMessagesFromNonFriends: false }, t)).body.allowDirectMessagesFromNonFriends, false);
  for (const body of [{ status: 'busy' }, { displayName: '' }, { displayName: 'x'.repeat(65) }, { aboutMe: 'x'.repeat(1001) }, { allowDirectMessagesFromNonFriends: 'no' }]) {
    const res = await api(svc, 'PATCH', '/users/me', body, t);
    assert.equal(res.status, 400, JSON.stringify(body));
  }
  const me = await api(svc, 'GET', '/users/me', undefined, t);
  assert.deepEqual([me.body.displayName, me.body.status], ['New Name', 'dnd']);
});
