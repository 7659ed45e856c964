// Live delivery through the hub with the chat domain behind it: the official
// SignalR client joins a server and a channel of the demo data and receives
// what another user does over REST; groups it may not join stay closed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as signalR from '@microsoft/signalr';
import { api, loginUser, registerUser, startService, type RunningService, type SignedIn } from '../support/service.ts';
import { connectHub } from '../support/hub.ts';

let svc: RunningService;
let alice: SignedIn;
let bob: SignedIn;
let serverId: string;
let channelId: string;
const open: signalR.HubConnection[] = [];

before(async () => {
  svc = await startService({ demoData: true });
  alice = await loginUser(svc, 'alice', 'vesmoro-demo');
  bob = await loginUser(svc, 'bob', 'vesmoro-demo');
  const servers = await api(svc, 'GET', '/servers', undefined, alice.accessToken);
  serverId = servers.body[0].id;
  const channels = await api(svc, 'GET', `/servers/${serverId}/channels`, undefined, alice.accessToken);
  channelId = channels.body.find((c: any) => c.type === 'text').id;
});
after(async () => {
  await Promise.all(open.map((c) => c.stop()));
  await svc?.stop();
});

const connect = (who: SignedIn) => connectHub(svc.origin, who.accessToken, open);

/** Collects the arguments of one event on a connection. */
function collect(conn: signalR.HubConnection, event: string): any[][] {
  const seen: any[][] = [];
  conn.on(event, (...args: any[]) => seen.push(args));
  return seen;
}

test('a joined channel receives NewMessage for a message another user sends over REST', async () => {
  const conn = await connect(alice);
  const messages = collect(conn, 'NewMessage');
  await conn.invoke('JoinServer', serverId);
  await conn.invoke('JoinServer', serverId); // repeated joins are accepted
  await conn.invoke('JoinChannel', channelId);
  await conn.invoke('JoinChannel', channelId);

  const sent = await api(svc, 'POST', `/channels/${channelId}/messages`, { content: 'hello over REST' }, bob.accessToken);
  assert.equal(sent.status, 200, JSON.stringify(sent.body));
  // The event was queued before the REST answer; a ping round trip flushes it.
  await conn.invoke('Ping');
  assert.equal(messages.length, 1, 'delivered once despite the repeated join');
  const [message] = messages[0]!;
  assert.equal(message.id, sent.body.id);
  assert.equal(message.channelId, channelId);
  assert.equal(message.authorId, bob.user.id);
  assert.equal(message.content, 'hello over REST');
});

test('typing reaches the other members of the channel with the typist named', async () => {
  const [a, b] = [await connect(alice), await connect(bob)];
  const typing = collect(a, 'TypingStarted');
  const ownEcho = collect(b, 'TypingStarted');
  for (const c of [a, b]) {
    await c.invoke('JoinServer', serverId);
    await c.invoke('JoinChannel', channelId);
  }
  await b.invoke('StartTyping', channelId);
  await a.invoke('Ping');
  assert.equal(typing.length, 1);
  assert.deepEqual(typing[0]![0], {
    channelId,
    userId: bob.user.id,
    username: bob.user.username,
    displayName: bob.user.displayName,
  });
  assert.equal(ownEcho.length, 0);
});

test('someone outside the server cannot join its groups or type in it', async () => {
  const stranger = await registerUser(svc, 'outsider');
  const conn = await connect(stranger);
  await assert.rejects(conn.invoke('JoinServer', serverId));
  await assert.rejects(conn.invoke('JoinChannel', channelId));
  await assert.rejects(conn.invoke('StartTyping', channelId));
  const messages = collect(conn, 'NewMessage');
  await api(svc, 'POST', `/channels/${channelId}/messages`, { content: 'members only' }, bob.accessToken);
  await conn.invoke('Ping');
  assert.equal(messages.length, 0);
});
