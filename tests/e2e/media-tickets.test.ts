// Voice from end to end: the local service hands out the tickets, vesmoro-media
// (with the key pair from the service's own secrets file, as the run command
// starts it) takes them, and headless Chromium pages running the pinned
// livekit-client talk through Janus. Also the client's recovery paths: a
// signalling socket that drops is resumed without leaving the room, and every
// participant hears how good each connection is. Needs root (network namespace).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import {
  hasEvent, inbound, joinRoom, mediaBinary, startMediaLab, until, type MediaLab, type Page,
} from '../support/media.ts';
import { startService, type RunningService } from '../support/service.ts';

const canRun = process.getuid?.() === 0 && existsSync(mediaBinary());

type User = { id: string; token: string };

async function call(svc: RunningService, method: string, route: string, token?: string, body?: unknown): Promise<any> {
  const res = await fetch(`${svc.origin}/api${route}`, {
    method,
    headers: { ...(token ? { authorization: `Bearer ${token}` } : {}), ...(body ? { 'content-type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  const text = await res.text();
  assert.ok(res.ok, `${method} ${route} -> ${res.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

async function signIn(svc: RunningService, name: string): Promise<User> {
  const body = await call(svc, 'POST', '/auth/login', undefined, { identifier: name, password: 'vesmoro-demo' });
  return { id: body.user.id, token: body.accessToken };
}

describe('voice with tickets from the local service', { skip: canRun ? false : 'needs root and a built vesmoro-media' }, () => {
  let svc: RunningService;
  let lab: MediaLab;
  let alice: User, bob: User, carol: User;
  let alicePage: Page, bobPage: Page, carolPage: Page;
  let lounge: any, voiceChannel: any;

  before(async () => {
    svc = await startService({ demoData: true });
    lab = await startMediaLab({ secretsFile: path.join(svc.dataDir, 'secrets.json') });
    [alice, bob, carol] = await Promise.all(['alice', 'bob', 'carol'].map((n) => signIn(svc, n)));
    [lounge] = await call(svc, 'GET', '/servers', alice.token);
    voiceChannel = (await call(svc, 'GET', `/servers/${lounge.id}/channels`, alice.token)).find((c: any) => c.type === 'voice');
    [alicePage, bobPage, carolPage] = [await lab.newPage(), await lab.newPage(), await lab.newPage()];
  });
  after(async () => {
    await lab?.stop();
    await svc?.stop();
  });

  const ticketFor = (u: User) => call(svc, 'POST', `/channels/${voiceChannel.id}/voice/join`, u.token);

  test('two members join a voice channel with their tickets and hear each other', async () => {
    const [a, b] = [await ticketFor(alice), await ticketFor(bob)];
    assert.equal(a.url, lab.url, 'tickets point at the media server the run command starts');
    assert.equal(await joinRoom(alicePage, a.url, a.token), 'ok');
    assert.equal(await joinRoom(bobPage, b.url, b.token), 'ok');
    await hasEvent(alicePage, `subscribed:${bob.id}:microphone`);
    await hasEvent(bobPage, `subscribed:${alice.id}:microphone`);
    await until('alice hears bob', async () => ((await inbound(alicePage, bob.id, 'microphone'))?.audioLevel ?? 0) > 0);
    await until('bob hears alice', async () => ((await inbound(bobPage, alice.id, 'microphone'))?.audioLevel ?? 0) > 0);
    const names = await alicePage.evaluate(() => [...(window as any).room.remoteParticipants.values()].map((p: any) => p.name));
    assert.deepEqual(names, ['Bob'], 'the ticket carries the display name');
  });

  test('everyone is told the connection quality of each participant', async () => {
    // As the library holds it: the local participant's and each remote one's.
    const qualities = (page: Page) => page.evaluate(() => {
      const room = (window as any).room;
      return Object.fromEntries([room.localParticipant, ...room.remoteParticipants.values()]
        .map((p: any) => [p.identity, p.connectionQuality]));
    });
    const expected = { [alice.id]: 'excellent', [bob.id]: 'excellent' };
    await until('qualities on both pages', async () =>
      JSON.stringify(await qualities(alicePage)) === JSON.stringify(expected)
      && JSON.stringify(await qualities(bobPage)) === JSON.stringify({ [bob.id]: 'excellent', [alice.id]: 'excellent' }),
    10000).catch(async (e) => {
      throw new Error(`${e.message}: ${JSON.stringify([await qualities(alicePage), await qualities(bobPage)])}`);
    });
  });

  test('a dropped signalling socket is resumed without leaving the room', async () => {
    await bobPage.evaluate(() => { (window as any).events.length = 0; });
    await alicePage.evaluate(() => { (window as any).events.length = 0; });
    await bobPage.evaluate(() => (window as any).room.simulateScenario('signal-reconnect'));
    await hasEvent(bobPage, 'signal-reconnecting');
    await hasEvent(bobPage, 'reconnected');
    assert.match(lab.log(), new RegExp(`${bob.id} resumed`));
    // Still the same session, and the media still flows both ways.
    const before = (await inbound(alicePage, bob.id, 'microphone'))!.packets;
    await until('alice keeps hearing bob', async () => (await inbound(alicePage, bob.id, 'microphone'))!.packets > before + 50);
    await until('bob keeps hearing alice', async () => ((await inbound(bobPage, alice.id, 'microphone'))?.audioLevel ?? 0) > 0);
    const aliceSaw = await alicePage.evaluate(() => (window as any).events as string[]);
    assert.ok(!aliceSaw.includes(`disconnected:${bob.id}`), JSON.stringify(aliceSaw));
    // Changes made while bob's link was down still reach him: a mute now is seen.
    await alicePage.evaluate(() => (window as any).room.localParticipant.setMicrophoneEnabled(false));
    await hasEvent(bobPage, `muted:${alice.id}:microphone`);
    await alicePage.evaluate(() => (window as any).room.localParticipant.setMicrophoneEnabled(true));
    await hasEvent(bobPage, `unmuted:${alice.id}:microphone`);
  });

  test('a server-muted member gets a listen-only ticket that the media server holds to', async () => {
    await call(svc, 'PUT', `/servers/${lounge.id}/members/${carol.id}/mute`, alice.token, { isMuted: true });
    const t = await ticketFor(carol);
    assert.equal(t.canPublishMicrophone, false);
    assert.equal(await joinRoom(carolPage, t.url, t.token, { mic: false }), 'ok');
    await hasEvent(alicePage, `connected:${carol.id}`);
    await until('carol hears alice', async () => ((await inbound(carolPage, alice.id, 'microphone'))?.audioLevel ?? 0) > 0);
    const attempt = await carolPage.evaluate(async () => {
      try {
        await (window as any).room.localParticipant.setMicrophoneEnabled(true);
        return 'published';
      } catch (e: any) {
        return `refused:${e?.message ?? e}`;
      }
    });
    assert.match(attempt, /^refused:/);
    const carolTracks = await alicePage.evaluate((id) => {
      const p = [...(window as any).room.remoteParticipants.values()].find((x: any) => x.identity === id);
      return p ? p.trackPublications.size : -1;
    }, carol.id);
    assert.equal(carolTracks, 0);
  });

  test('leaving through the service and the room: the others see the participant go', async () => {
    await carolPage.evaluate(() => (window as any).room.disconnect());
    await call(svc, 'POST', `/channels/${voiceChannel.id}/voice/leave`, carol.token);
    await hasEvent(alicePage, `disconnected:${carol.id}`);
    const state = await call(svc, 'GET', `/servers/${lounge.id}/voice-state`, alice.token);
    const inChannel = state.find((r: any) => r.channelId === voiceChannel.id).participants.map((p: any) => p.userId);
    assert.deepEqual(inChannel.sort(), [alice.id, bob.id].sort());
  });

  test('a ticket for another room than the one pinned in the address is refused', async () => {
    const t = await ticketFor(carol);
    const result = await joinRoom(carolPage, `${t.url}/rooms/some-other-room`, t.token);
    assert.match(result, /^error:.*another room/);
  });
});
