// The client core's hub and message list while the service goes away and comes
// back: the wanted groups are joined again, and with another user sending all
// the while, reloading the newest page lists every message exactly once.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { api, loginUser, startService, type RunningService } from '../support/service.ts';
import { core, until, useClientCore } from './client-core-helpers.ts';

let svc: RunningService;
let hub: any;

before(async () => {
  svc = await startService({ demoData: true });
  useClientCore(svc.origin);
  hub = await core('realtime/hub.ts');
});

after(async () => {
  await hub?.stopSignalR();
  await svc?.stop();
});

/** Carol signed in, joined to the demo server and its first text channel, with the newest page loaded. */
async function carolWatchingTheLounge(): Promise<{ serverId: string; channelId: string }> {
  const { authApi } = await core('api/authApi.ts');
  const { serverApi } = await core('api/serverApi.ts');
  const { useAuthStore } = await core('session/authStore.ts');
  const { openChannelTimeline } = await core('messages/timeline.ts');
  const signedIn = await authApi.login('carol', 'vesmoro-demo');
  await useAuthStore.getState().setAuth(signedIn.user, signedIn.accessToken, signedIn.refreshToken);
  const lounge = (await serverApi.getAll()).find((s: { name: string }) => s.name === 'Vesmoro Lounge');
  const text = (await serverApi.getChannels(lounge.id)).find((c: { type: string }) => c.type === 'text');
  await hub.joinServer(lounge.id);
  await hub.joinChannel(text.id);
  await openChannelTimeline(text.id);
  return { serverId: lounge.id, channelId: text.id };
}

/** Waits until the hub has come back and joined again every group the client wants. */
async function rejoined(): Promise<void> {
  const { useRealtimeStore } = await core('realtime/realtimeStore.ts');
  await until(() => {
    const m = hub.hubMembership();
    return (
      useRealtimeStore.getState().status === 'connected' &&
      m.joinedChannel === m.desiredChannel &&
      m.desiredServers.every((id: string) => m.joinedServers.includes(id))
    );
  }, 'the hub to rejoin its groups', 25_000);
}

function listed(channelId: string, store: any): { id: string }[] {
  return store.getState().messages[channelId] ?? [];
}

test('after the service restarts mid-session the hub joins the wanted groups again and delivers live', async () => {
  const { useRealtimeStore } = await core('realtime/realtimeStore.ts');
  const { useChannelMessageStore } = await core('messages/channelMessageStore.ts');
  const { serverId, channelId } = await carolWatchingTheLounge();
  const statuses: string[] = [];
  const unsubscribe = useRealtimeStore.subscribe((s: { status: string }) => statuses.push(s.status));
  try {
    await svc.restart();
    await rejoined();
    assert.ok(statuses.includes('connecting'), `the connection was lost and came back: ${statuses.join(' ')}`);
    assert.deepEqual(hub.hubMembership(), {
      desiredServers: [serverId], joinedServers: [serverId],
      desiredChannel: channelId, joinedChannel: channelId,
      desiredConversation: null, joinedConversation: null,
    });

    const bob = await loginUser(svc, 'bob', 'vesmoro-demo');
    const sent = await api(svc, 'POST', `/channels/${channelId}/messages`, { content: 'after the restart', replyToMessageId: null, attachments: [] }, bob.accessToken);
    assert.equal(sent.status, 200, JSON.stringify(sent.body));
    await until(() => listed(channelId, useChannelMessageStore).some((m) => m.id === sent.body.id), 'the live message');
  } finally {
    unsubscribe();
  }
});

test('killed and restarted while another user sends: the reloaded newest page lists every message once', async () => {
  const { useChannelMessageStore } = await core('messages/channelMessageStore.ts');
  const { openChannelTimeline } = await core('messages/timeline.ts');
  const { channelId } = await carolWatchingTheLounge();
  const bob = await loginUser(svc, 'bob', 'vesmoro-demo');

  // Bob sends without pause; only messages the service answered count as sent.
  const acknowledged: string[] = [];
  let sending = true;
  let attempt = 0;
  const sender = (async () => {
    while (sending && acknowledged.length < 40) {
      attempt += 1;
      const answer = await api(svc, 'POST', `/channels/${channelId}/messages`, { content: `bob ${attempt}`, replyToMessageId: null, attachments: [] }, bob.accessToken).catch(() => null);
      if (answer?.status === 200) acknowledged.push(answer.body.id);
      await new Promise((r) => setTimeout(r, answer ? 40 : 100));
    }
  })();

  try {
    for (let round = 0; round < 3; round += 1) {
      await new Promise((r) => setTimeout(r, 400));
      await svc.kill();
      await new Promise((r) => setTimeout(r, 200));
      await svc.restart();
      await rejoined();
    }
    // The newest page is loaded again while Bob is still sending.
    await openChannelTimeline(channelId);
  } finally {
    sending = false;
    await sender;
  }

  const last = acknowledged.at(-1);
  await until(() => listed(channelId, useChannelMessageStore).some((m) => m.id === last), 'the last message to arrive live');
  const ids = listed(channelId, useChannelMessageStore).map((m) => m.id);
  assert.ok(acknowledged.length >= 10, `bob sent ${acknowledged.length} messages`);
  assert.deepEqual(acknowledged.filter((id) => !ids.includes(id)), [], 'no sent message is missing');
  assert.equal(new Set(ids).size, ids.length, 'no message is listed twice');
});
