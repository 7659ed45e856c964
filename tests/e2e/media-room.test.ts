// vesmoro-media end to end: real Janus, real Chromium pages running the pinned
// livekit-client, all inside a private network namespace (needs root).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { hasEvent, inbound, joinRoom as join, mediaBinary, startMediaLab, until, waitFor, type MediaLab, type Page } from '../support/media.ts';

const canRun = process.getuid?.() === 0 && existsSync(mediaBinary());
const ROOM = 'voice-e2e';

describe('vesmoro-media with livekit-client', { skip: canRun ? false : 'needs root and a built vesmoro-media' }, () => {
  let lab: MediaLab;
  let alice: Page, bob: Page, carol: Page;

  before(async () => {
    lab = await startMediaLab();
    [alice, bob, carol] = [await lab.newPage(), await lab.newPage(), await lab.newPage()];
  });
  after(async () => {
    await lab?.stop();
  });

  test('refuses a token with a bad signature or for another room before any media', async () => {
    const forged = lab.token({ room: ROOM, identity: 'mallory' }).replace(/.{4}$/, 'AAAA');
    assert.match(await join(carol, lab.url, forged), /^error:.*signature/);
    const otherRoom = lab.token({ room: 'another-room', identity: 'mallory' });
    assert.match(await join(carol, `${lab.url}/rooms/${ROOM}`, otherRoom), /^error:.*another room/);
    assert.doesNotMatch(lab.log(), /janus refused/);
  });

  test('two participants hear each other and see who speaks', async () => {
    assert.equal(await join(alice, lab.url, lab.token({ room: ROOM, identity: 'alice' })), 'ok');
    assert.equal(await join(bob, lab.url, lab.token({ room: ROOM, identity: 'bob' })), 'ok');
    await hasEvent(alice, 'connected:bob');
    await hasEvent(alice, 'subscribed:bob:microphone');
    await hasEvent(bob, 'subscribed:alice:microphone');
    await until('alice hears bob', async () => ((await inbound(alice, 'bob', 'microphone'))?.audioLevel ?? 0) > 0);
    await until('bob hears alice', async () => ((await inbound(bob, 'alice', 'microphone'))?.audioLevel ?? 0) > 0);
    await waitFor(alice, 'bob among the active speakers', () => (window as any).speakers.includes('bob'));
    await waitFor(bob, 'alice among the active speakers', () => (window as any).speakers.includes('alice'));
  });

  test('a mute is seen by the others and silences the track', async () => {
    await alice.evaluate(() => (window as any).room.localParticipant.setMicrophoneEnabled(false));
    await hasEvent(bob, 'muted:alice:microphone');
    const stats = await inbound(bob, 'alice', 'microphone');
    assert.equal(stats?.muted, true);
    await waitFor(bob, 'alice out of the active speakers', () => !(window as any).speakers.includes('alice'));
    await until('silence from alice', async () => (await inbound(bob, 'alice', 'microphone'))?.audioLevel === 0);
    assert.ok((await bob.evaluate(() => (window as any).speakers)).includes('alice') === false);
    await alice.evaluate(() => (window as any).room.localParticipant.setMicrophoneEnabled(true));
    await hasEvent(bob, 'unmuted:alice:microphone');
  });

  test('camera and screen share frames reach the others, also a late joiner', async () => {
    await bob.evaluate(async () => {
      const LK = (window as any).LivekitClient;
      const room = (window as any).room;
      await room.localParticipant.setCameraEnabled(true);
      // A canvas stands in for the display: headless Chromium has no screen to pick.
      const canvas = document.createElement('canvas');
      canvas.width = 640;
      canvas.height = 360;
      const ctx = canvas.getContext('2d')!;
      let n = 0;
      setInterval(() => { ctx.fillStyle = `hsl(${(n += 7) % 360} 80% 50%)`; ctx.fillRect(0, 0, 640, 360); }, 50);
      const track = canvas.captureStream(20).getVideoTracks()[0];
      await room.localParticipant.publishTrack(track, { source: LK.Track.Source.ScreenShare, name: 'screen', simulcast: false });
    });
    await hasEvent(alice, 'subscribed:bob:camera');
    await hasEvent(alice, 'subscribed:bob:screen_share');
    await until('camera frames', async () => ((await inbound(alice, 'bob', 'camera'))?.framesDecoded ?? 0) > 0);
    await until('screen frames', async () => ((await inbound(alice, 'bob', 'screen_share'))?.framesDecoded ?? 0) > 0);

    assert.equal(await join(carol, lab.url, lab.token({ room: ROOM, identity: 'carol' })), 'ok');
    await hasEvent(carol, 'subscribed:bob:screen_share');
    await until('carol sees the share', async () => ((await inbound(carol, 'bob', 'screen_share'))?.framesDecoded ?? 0) > 0);
    await until('carol hears alice', async () => ((await inbound(carol, 'alice', 'microphone'))?.audioLevel ?? 0) > 0);
  });

  test('a participant who leaves is gone for the others; a stopped share disappears', async () => {
    await carol.evaluate(() => (window as any).room.disconnect());
    await hasEvent(alice, 'disconnected:carol');
    await hasEvent(bob, 'disconnected:carol');
    await bob.evaluate(async () => {
      const LK = (window as any).LivekitClient;
      const lp = (window as any).room.localParticipant;
      const pub = lp.getTrackPublication(LK.Track.Source.ScreenShare);
      await lp.unpublishTrack(pub.track);
    });
    await hasEvent(alice, 'unsubscribed:bob:screen_share');
  });

  test('a malformed frame gets a clean leave, an unknown message a refusal, and the server keeps serving', async () => {
    await alice.evaluate(() => { (window as any).events.length = 0; });
    // A raw signalling socket from a page: frames are inspected by their first
    // byte, the protobuf tag of the SignalResponse field.
    const tags = await carol.evaluate(async (url, token) => {
      const ws = new WebSocket(`${url}/rtc?access_token=${token}&protocol=16`);
      ws.binaryType = 'arraybuffer';
      // Only join (1), request_response (22) and leave (8); room chatter such as speaker changes may come between.
      const seen: number[] = [];
      ws.onmessage = (e) => {
        const tag = new Uint8Array(e.data as ArrayBuffer)[0];
        if ([0x0a, 0xb2, 0x42].includes(tag)) seen.push(tag);
      };
      const closed = new Promise<void>((resolve) => { ws.onclose = () => resolve(); });
      // (no named helpers in here: the test's compiler would wrap them in a function the page lacks)
      while (seen.length < 1) await new Promise((r) => setTimeout(r, 50)); // join
      ws.send(new Uint8Array([0xba, 0x01, 0x00])); // field 23: no such request
      while (seen.length < 2) await new Promise((r) => setTimeout(r, 50));
      ws.send(new Uint8Array([0x0a, 0xff, 0xff])); // an offer whose length runs past the frame
      await closed;
      return seen;
    }, lab.url, lab.token({ room: ROOM, identity: 'carol' }));
    assert.deepEqual(tags, [0x0a, 0xb2, 0x42]);
    await hasEvent(alice, 'connected:carol');
    await hasEvent(alice, 'disconnected:carol');
  });

  test('Janus dying ends the call cleanly, and a new join works once it is back', async () => {
    const pid = lab.janusPid();
    process.kill(pid, 'SIGKILL');
    await hasEvent(alice, 'room-disconnected:15');
    await hasEvent(bob, 'room-disconnected:15');
    await lab.janusReadyCount(2, 20000);
    assert.notEqual(lab.janusPid(), pid);
    assert.equal(await join(alice, lab.url, lab.token({ room: ROOM, identity: 'alice' })), 'ok');
    assert.equal(await join(bob, lab.url, lab.token({ room: ROOM, identity: 'bob' })), 'ok');
    await hasEvent(alice, 'subscribed:bob:microphone');
    await until('alice hears bob again', async () => ((await inbound(alice, 'bob', 'microphone'))?.audioLevel ?? 0) > 0);
  });
});
