// The client core (session, REST client, hub, stores) running in Node against
// the real local service: sign in, load a server, and receive another user's
// message live into the channel message store.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { register } from 'node:module';
import { startService, loginUser, api, type RunningService } from '../support/service.ts';

/** Map-backed web storage: the client keeps its session there outside the desktop host. */
class MemoryStorage {
  private items = new Map<string, string>();
  get length() { return this.items.size; }
  key(i: number) { return [...this.items.keys()][i] ?? null; }
  getItem(k: string) { return this.items.get(k) ?? null; }
  setItem(k: string, v: string) { this.items.set(k, String(v)); }
  removeItem(k: string) { this.items.delete(k); }
  clear() { this.items.clear(); }
}

/**
 * The client reads its API origin from Vite's build-time `import.meta.env`;
 * here the client's modules are loaded as they are, with that object filled in.
 */
function useApiOrigin(origin: string): void {
  const hook = `
    let env = "{}";
    export async function initialize(data) { env = JSON.stringify({ VITE_API_ORIGIN: data.origin }); }
    export async function load(url, context, nextLoad) {
      const result = await nextLoad(url, context);
      if (!url.includes("/client/") || result.source == null) return result;
      const source = typeof result.source === "string" ? result.source : new TextDecoder().decode(result.source);
      return source.includes("import.meta.env") ? { ...result, source: source.replaceAll("import.meta.env", env) } : result;
    }`;
  register(`data:text/javascript,${encodeURIComponent(hook)}`, { data: { origin } });
}

let svc: RunningService;

before(async () => {
  svc = await startService({ demoData: true });
  Object.assign(globalThis, { localStorage: new MemoryStorage(), sessionStorage: new MemoryStorage() });
  useApiOrigin(svc.origin);
});

after(async () => {
  await svc?.stop();
});

async function until(check: () => boolean, what: string, ms = 10000): Promise<void> {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

test('signs in, loads a server and receives another user\'s message live', async () => {
  const core = '../../client/core';
  const { authApi } = await import(`${core}/api/authApi.ts`);
  const { serverApi } = await import(`${core}/api/serverApi.ts`);
  const { useAuthStore } = await import(`${core}/session/authStore.ts`);
  const { loadServerSnapshot } = await import(`${core}/servers/serverLoader.ts`);
  const { useServerStore } = await import(`${core}/servers/serverStore.ts`);
  const hub = await import(`${core}/realtime/hub.ts`);
  const { useRealtimeStore } = await import(`${core}/realtime/realtimeStore.ts`);
  const { useChannelMessageStore } = await import(`${core}/messages/channelMessageStore.ts`);
  const { useReadStateStore } = await import(`${core}/readState/readStateStore.ts`);

  const signedIn = await authApi.login('carol', 'vesmoro-demo');
  await useAuthStore.getState().setAuth(signedIn.user, signedIn.accessToken, signedIn.refreshToken);
  assert.equal(useAuthStore.getState().user?.username, 'carol');

  const servers = await serverApi.getAll();
  const lounge = servers.find((s: { name: string }) => s.name === 'Vesmoro Lounge');
  assert.ok(lounge, 'the demo server is listed');
  useServerStore.getState().setServers(servers);
  const channels = await loadServerSnapshot(lounge.id);
  const text = channels.find((c: { type: string }) => c.type === 'text');
  assert.ok(text, 'the demo server has a text channel');
  assert.ok((useServerStore.getState().members[lounge.id] ?? []).some((m: { username: string }) => m.username === 'bob'));

  try {
    await hub.joinServer(lounge.id);
    await hub.joinChannel(text.id);
    assert.equal(useRealtimeStore.getState().status, 'connected');
    assert.deepEqual(hub.hubMembership(), {
      desiredServers: [lounge.id], joinedServers: [lounge.id],
      desiredChannel: text.id, joinedChannel: text.id,
      desiredConversation: null, joinedConversation: null,
    });

    const bob = await loginUser(svc, 'bob', 'vesmoro-demo');
    const unreadBefore = useReadStateStore.getState().counts[text.id] ?? 0;
    const sent = await api(svc, 'POST', `/channels/${text.id}/messages`, { content: 'hello from bob', replyToMessageId: null, attachments: [] }, bob.accessToken);
    assert.equal(sent.status, 200, JSON.stringify(sent.body));

    const listed = () => (useChannelMessageStore.getState().messages[text.id] ?? []).filter((m: { id: string }) => m.id === sent.body.id);
    await until(() => listed().length === 1, 'the live message');
    assert.equal(listed()[0].content, 'hello from bob');
    // Not on screen, so it counts as unread exactly once.
    assert.equal(useReadStateStore.getState().counts[text.id], unreadBefore + 1);
  } finally {
    await hub.stopSignalR();
  }
});
