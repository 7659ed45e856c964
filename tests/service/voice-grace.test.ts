// A client that vanishes without leaving its voice room: once its user's last
// hub connection has been gone for the grace period, the
// service takes them out of the room with the usual leave event; a new
// connection within the grace period keeps them in. The grace period is three
// seconds here: long enough for a reconnect on a busy machine.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { type HubConnection } from '@microsoft/signalr';
import { connectHub, nextEvent } from '../support/hub.ts';
import { recorder } from './social-helpers.ts';
import { world, type World } from './chat-helpers.ts';

const GRACE_S = 3;
let w: World;
let lobby: any;
const open: HubConnection[] = [];
before(async () => {
  w = await world({ extraArgs: ['--voice-grace-seconds', String(GRACE_S)] });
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

  const leaving = nextEvent(bob, 'VoiceStateChanged', (e) => e.action === 'left' && e.userId === w.carol.userId, 15000);
  const closedAt = Date.now();
  await carol.stop();
  const left = await leaving;
  assert.equal(left.channelId, lobby.id);
  assert.ok(Date.now() - closedAt >= GRACE_S * 1000 - 100, 'not before the grace period');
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
  const stoppedAt = Date.now();
  await first.stop();
  const second = await connectHub(w.service.origin, w.carol.token, open);
  // Past the end of the first grace period, with room to spare.
  await new Promise((r) => setTimeout(r, Math.max(0, stoppedAt + GRACE_S * 1000 + 700 - Date.now())));
  assert.deepEqual(events.seen.filter((e) => e.payload.action === 'left'), []);
  assert.deepEqual(await inLobby(), [w.carol.userId]);

  // Once that one goes too, the grace period runs out again.
  const leaving = nextEvent(bob, 'VoiceStateChanged', (e) => e.action === 'left' && e.userId === w.carol.userId, 15000);
  await second.stop();
  await leaving;
  assert.deepEqual(await inLobby(), []);
});
