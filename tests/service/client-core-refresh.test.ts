// A token refresh of the client core with something else arriving at each of
// its waits: the user signing out, another request meeting a 401, the hub
// restarting. Access tokens live 20 seconds, inside the windows in which the
// client renews a token (30 s for the hub, 45 s for requests): every new token
// already counts as expiring, the case in which a refresh once came to wait
// on itself through the hub restart it had started.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { loginUser, startService, type RunningService } from '../support/service.ts';
import { core, until, useClientCore } from './client-core-helpers.ts';

let svc: RunningService;
let c: Record<string, any> = {};
const realFetch = globalThis.fetch;
let refreshes = 0;
let reloads = 0;

type Wait = 'sent' | 'answered' | 'body';
/** The refresh request held at one wait until `release` is called. */
let hold: { at: Wait; reached: () => void; release: Promise<void> } | null = null;

async function pause(at: Wait): Promise<void> {
  if (hold?.at !== at) return;
  const current = hold;
  hold = null;
  current.reached();
  await current.release;
}

before(async () => {
  svc = await startService({ demoData: true, accessTokenTtlSeconds: 20 });
  useClientCore(svc.origin);
  globalThis.fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
    if (!String(input instanceof Request ? input.url : input).endsWith('/auth/refresh')) return realFetch(input, init);
    refreshes += 1;
    await pause('sent');
    const response = await realFetch(input, init);
    await pause('answered');
    const text = await response.text();
    return {
      ok: response.ok,
      status: response.status,
      json: async () => {
        await pause('body');
        return JSON.parse(text);
      },
    } as Response;
  };
  for (const [name, path] of Object.entries({
    install: 'app/install.ts',
    authApi: 'api/authApi.ts',
    serverApi: 'api/serverApi.ts',
    session: 'session/session.ts',
    auth: 'session/authStore.ts',
    tokens: 'session/tokens.ts',
    hub: 'realtime/hub.ts',
    realtime: 'realtime/realtimeStore.ts',
    page: 'session/page.ts',
  })) c[name] = await core(path);
  c.install.installCore();
  c.page.page.reload = () => {
    reloads += 1;
  };
});

after(async () => {
  globalThis.fetch = realFetch;
  await c.hub?.stopSignalR();
  await svc?.stop();
});

/**
 * Lets what a row set going run out (a hub restart after a refresh asks for
 * tokens of its own): no refresh for a second and the hub settled.
 */
async function quiet(): Promise<void> {
  let seen = -1;
  let since = Date.now();
  await until(() => {
    if (refreshes !== seen) [seen, since] = [refreshes, Date.now()];
    const status = c.realtime.useRealtimeStore.getState().status;
    return Date.now() - since > 1000 && status !== 'connecting';
  }, 'the session to settle', 30_000);
}

async function signedInWithHub(): Promise<string> {
  await quiet();
  const signedIn = await c.authApi.authApi.login('carol', 'vesmoro-demo');
  await c.auth.useAuthStore.getState().setAuth(signedIn.user, signedIn.accessToken, signedIn.refreshToken);
  await c.hub.startSignalR();
  await until(() => c.realtime.useRealtimeStore.getState().status === 'connected', 'the hub to connect', 20_000);
  refreshes = 0;
  reloads = 0;
  return signedIn.accessToken;
}

/** Holds the next refresh at `at`; resolves once it got there, with the function that lets it go on. */
function holdNextRefresh(at: Wait): { reached: Promise<void>; release: () => void } {
  let release!: () => void;
  let reached!: () => void;
  const whenReached = new Promise<void>((r) => (reached = r));
  hold = { at, reached, release: new Promise<void>((r) => (release = r)) };
  return { reached: whenReached, release };
}

/** Settles within a generous limit, or fails naming what hung. */
async function settles<T>(what: string, work: Promise<T>): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} never settled`)), 20_000);
  });
  try {
    return await Promise.race([work, limit]);
  } finally {
    clearTimeout(timer);
  }
}

const events = {
  async logout(refresh: Promise<unknown>) {
    await c.auth.useAuthStore.getState().logout();
    return { refresh };
  },
  // Another request's 401 for the token the refresh replaces: it takes the
  // token to retry with the way every refused request does.
  async unauthorized(refresh: Promise<unknown>, oldToken: string) {
    return { refresh, other: c.session.tokenAfterUnauthorized(oldToken, true) };
  },
  async hubRestart(refresh: Promise<unknown>) {
    return { refresh, restart: c.hub.restartSignalR() };
  },
};

for (const at of ['sent', 'answered', 'body'] as const) {
  for (const event of Object.keys(events) as (keyof typeof events)[]) {
    test(`${event} while the refresh is ${at}`, async () => {
      const oldToken = await signedInWithHub();
      const held = holdNextRefresh(at);
      const refresh = c.session.refreshSession({ restartRealtime: true });
      await settles('reaching the wait', held.reached);
      const started = events[event](refresh, oldToken);
      held.release();
      const { refresh: result, ...others } = await settles(`${event} at ${at}`, started);
      await settles('the refresh', result);
      const refreshesBySettle = refreshes;
      for (const [name, work] of Object.entries(others)) await settles(name, work as Promise<unknown>);
      const auth = c.auth.useAuthStore.getState();

      if (event === 'logout') {
        // Signed out for good: the refresh's answer stored nothing and the hub stays down.
        assert.equal(auth.isAuthenticated, false);
        assert.equal(await c.session.getStoredToken('accessToken'), null);
        assert.equal(await c.session.getStoredToken('refreshToken'), null);
        assert.equal(globalThis.localStorage.getItem('refreshToken'), null);
        await new Promise((r) => setTimeout(r, 300));
        assert.equal(c.realtime.useRealtimeStore.getState().status, 'disconnected');
        assert.equal(reloads, 0);
        return;
      }
      assert.equal(auth.isAuthenticated, true);
      assert.equal(reloads, 0);
      // The session still works with whatever token it now holds.
      const servers = await settles('a request after the refresh', c.serverApi.serverApi.getAll());
      assert.ok(servers.some((s: { name: string }) => s.name === 'Vesmoro Lounge'));
      await until(() => c.realtime.useRealtimeStore.getState().status === 'connected', 'the hub to be connected', 20_000);
      if (event === 'unauthorized') {
        const retryWith = await (others as { other: Promise<string | null> }).other;
        assert.equal(retryWith, (await result)?.accessToken, 'the refused request retries with the shared refresh\'s token');
        assert.equal(refreshesBySettle, 1);
      }
    });
  }
}

test('a refresh answered after the user signed in again stores nothing of the old session', async () => {
  await signedInWithHub();
  const held = holdNextRefresh('answered');
  const refresh = c.session.refreshSession();
  await held.reached;
  // Signed in from another path than the shared client, which would wait for the held refresh.
  const again = await loginUser(svc, 'carol', 'vesmoro-demo');
  await c.auth.useAuthStore.getState().setAuth(again.user, again.accessToken, again.refreshToken);
  held.release();
  assert.equal(await refresh, null);
  assert.equal(await c.session.getStoredToken('refreshToken'), again.refreshToken);
  await c.hub.stopSignalR();
});
