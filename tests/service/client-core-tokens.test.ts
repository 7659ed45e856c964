// Token expiry with the client core against a service whose access tokens live
// eight seconds (long enough for a retry on a busy machine, short enough to wait out). The client's clock runs a minute behind the service's, so it
// still sends a token the service already refuses: the requests meet a 401 in
// flight, the way they do when a token expires on the wire.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { api, loginUser, startService, type RunningService } from '../support/service.ts';
import { core, useClientCore } from './client-core-helpers.ts';

let svc: RunningService;
const TTL_SECONDS = 8;
const realNow = Date.now;
let refreshCalls = 0;
let reloads = 0;

before(async () => {
  svc = await startService({ demoData: true, accessTokenTtlSeconds: TTL_SECONDS });
  useClientCore(svc.origin);
  Date.now = () => realNow() - 60_000;
  // Observes the requests the client makes; every one still goes to the service.
  const realFetch = globalThis.fetch;
  globalThis.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
    if (String(input instanceof Request ? input.url : input).endsWith('/auth/refresh')) refreshCalls += 1;
    return realFetch(input, init);
  };
  const { page } = await core('session/page.ts');
  page.reload = () => {
    reloads += 1;
  };
});

after(async () => {
  Date.now = realNow;
  await svc?.stop();
});

async function signInAndLetTheTokenExpire(): Promise<void> {
  const { authApi } = await core('api/authApi.ts');
  const { useAuthStore } = await core('session/authStore.ts');
  const signedIn = await authApi.login('carol', 'vesmoro-demo');
  await useAuthStore.getState().setAuth(signedIn.user, signedIn.accessToken, signedIn.refreshToken);
  // The service's view: past the token's lifetime.
  await new Promise((r) => setTimeout(r, TTL_SECONDS * 1000 + 500));
  refreshCalls = 0;
  reloads = 0;
}

test('twenty requests meeting an expired token make one refresh and all succeed', async () => {
  const { serverApi } = await core('api/serverApi.ts');
  const { getStoredToken } = await core('session/session.ts');
  const { useAuthStore } = await core('session/authStore.ts');
  await signInAndLetTheTokenExpire();
  const expired = await getStoredToken('accessToken');

  const answers = await Promise.all(Array.from({ length: 20 }, () => serverApi.getAll()));
  for (const servers of answers) assert.ok(servers.some((s: { name: string }) => s.name === 'Vesmoro Lounge'));
  assert.equal(refreshCalls, 1);
  assert.equal(reloads, 0);
  assert.equal(useAuthStore.getState().isAuthenticated, true);
  const fresh = await getStoredToken('accessToken');
  assert.ok(fresh && fresh !== expired, 'the refreshed token is stored');
});

test('a refresh refused with 401 signs out exactly once and is not retried', async () => {
  const { serverApi } = await core('api/serverApi.ts');
  const { getStoredToken } = await core('session/session.ts');
  await signInAndLetTheTokenExpire();
  // The user ends this session from another device: its refresh token is dead.
  const other = await loginUser(svc, 'carol', 'vesmoro-demo');
  const revoked = await api(svc, 'POST', '/auth/sessions/revoke-others', {}, other.accessToken, {
    'X-Refresh-Token': other.refreshToken,
  });
  assert.ok(revoked.status < 300, JSON.stringify(revoked.body));

  // A forced sign-out never settles, so these requests stay pending.
  const settled: unknown[] = [];
  for (let i = 0; i < 20; i += 1) serverApi.getAll().then((v: unknown) => settled.push(v), (e: unknown) => settled.push(e));
  const end = realNow() + 5000;
  while (reloads === 0 && realNow() < end) await new Promise((r) => setTimeout(r, 25));
  await new Promise((r) => setTimeout(r, 500));

  assert.equal(reloads, 1);
  assert.equal(refreshCalls, 1);
  assert.deepEqual(settled, []);
  assert.equal(await getStoredToken('accessToken'), null);
  assert.equal(await getStoredToken('refreshToken'), null);
});
