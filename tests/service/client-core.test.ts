// The client core (session, REST client, hub, stores) running in Node against
// the real local service: sign in, load a server, and receive another user's
// message live into the channel message store.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startService, loginUser, api, type RunningService } from '../support/service.ts';
import { core, until, useClientCore } from './client-core-helpers.ts';

let svc: RunningService;

before(async () => {
  svc = await startService({ demoData: true });
  useClientCore(svc.origin);
});

after(async () => {
  await svc?.stop();
});

test('signs in, loads a server and receives another user\'s message live', async () => {
  const { authApi } = await core('api/authApi.ts');
  const { serverApi } = await core('api/serverApi.ts');
  const { useAuthStore } = await core('session/authStore.ts');
  const { loadServerSnapshot } = await core('servers/serverLoader.ts');
  const { useServerStore } = await core('servers/serverStore.ts');
  const hub = await core('realtime/hub.ts');
  const { useRealtimeStore } = await core('realtime/realtimeStore.ts');
  const { useChannelMessageStore } = await core('messages/channelMessageStore.ts');
  const { useReadStateStore } = await core('readState/readStateStore.ts');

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
