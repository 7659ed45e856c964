// A client that vanishes without leaving its voice room: once its user's last
// hub connection has been gone for the grace period (one second here), the
// service takes them out of the room with the usual leave event; a new
// connection within the grace period keeps them in.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { type HubConnection } from '@microsoft/signalr';
import { connectHub } from '../support/hub.ts';
import { recorder } from './social-helpers.ts';
import { world, type World } from './chat-helpers.ts';

let w: World;
let lobby: any;
const open: HubConnection[] = [];
before(async () => {
  w = await world({ extraArgs: ['--voice-grace-seconds', '1'] });
  lobby = (await w.alice.ok('GET', `/servers/${w.server.id}/channels`)).find((c: any) => c.type === 'voice');
});
after(async () => {
  await Promise.all(open.map((c) => c.stop()));
  await w?.service.stop();
});

const inLobby = async () =>
  ((await w.bob.ok('GET', `/servers/${w.server.id}/voice-state`)) as any[])
    .find((r) => r.channelId === lobby.id)
    ?.participants.map((p: any) => p.userId) ?? [];

test('the last hub connection closing takes the user out of voice after the grace period', async () => {
  const bob = await connectHub(w.service.origin, w.bob.token, open);
  await bob.invoke('JoinServer', w.server.id);
  const events = recorder(bob, ['VoiceStateChanged']);
  const carol = await connectHub(w.service.origin, w.carol.token, open);
  await w.carol.ok('POST', `/channels/${lobby.id}/voice/join`);
  await events.next('VoiceStateChanged', (e) => e.action === 'joined' && e.userId === w.carol.userId);

  const closedAt = Date.now();
  await carol.stop();
  const left = await events.next('VoiceStateChanged', (e) => e.action === 'left' && e.userId === w.carol.userId);
  assert.equal(left.channelId, lobby.id);
  assert.ok(Date.now() - closedAt >= 900, 'not before the grace period');
  assert.deepEqual(await inLobby(), []);
});

test('a new connection within the grace period keeps the user in voice', async () => {
  const bob = await connectHub(w.service.origin, w.bob.token, open);
  await bob.invoke('JoinServer', w.server.id);
  const events = recorder(bob, ['VoiceStateChanged']);
  const first = await connectHub(w.service.origin, w.carol.token, open);
  await w.carol.ok('POST', `/channels/${lobby.id}/voice/join`);
  await events.next('VoiceStateChanged', (e) => e.action === 'joined' && e.userId === w.carol.userId);

  // A page reload: the old connection goes, the new one comes at once.
  await first.stop();
  const second = await connectHub(w.service.origin, w.carol.token, open);
  await new Promise((r) => setTimeout(r, 1800));
  assert.deepEqual(events.seen.filter((e) => e.payload.action === 'left'), []);
  assert.deepEqual(await inLobby(), [w.carol.userId]);

  // Once that one goes too, the grace period runs out again.
  await second.stop();
  await events.next('VoiceStateChanged', (e) => e.action === 'left' && e.userId === w.carol.userId);
  assert.deepEqual(await inLobby(), []);
});
