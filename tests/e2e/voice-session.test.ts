// The voice session of the real client: two users signed in to the built
// client (served by the real service) join one voice channel from the sidebar
// and talk through the real vesmoro-media. The pages and the media server run
// inside the media lab's network namespace; the service's port is carried in.
// Needs root (network namespace).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { signInToApp } from '../support/browser.ts';
import { mediaBinary, startMediaLab, until, type MediaLab, type Page } from '../support/media.ts';
import { loginUser, startService, type RunningService } from '../support/service.ts';

const BUILD = process.env.VESMORO_BUILD_DIR ?? '';
const WEB_ROOT = path.join(BUILD, 'client-dist');
const PORT = Number(new URL(process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5080').port);
// Generous: the first join loads RNNoise, and these machines are often busy.
const WAIT = { timeout: 60000 };
const WAIT_MS = WAIT.timeout;
const canRun = process.getuid?.() === 0 && existsSync(mediaBinary()) && existsSync(path.join(WEB_ROOT, 'index.html'));

// Every peer connection the page makes, so the test can read what really arrives.
function recordPeerConnections(): void {
  const Native = window.RTCPeerConnection;
  const all: RTCPeerConnection[] = [];
  (window as any).__peerConnections = all;
  window.RTCPeerConnection = class extends Native {
    constructor(...args: ConstructorParameters<typeof RTCPeerConnection>) {
      super(...args);
      all.push(this);
    }
  } as typeof RTCPeerConnection;
}

/** The largest inbound figures of one media kind over all peer connections of a page. */
function inboundOf(page: Page, kind: 'audio' | 'video') {
  return page.evaluate(async (kind) => {
    let framesDecoded = 0, packets = 0;
    for (const pc of (window as any).__peerConnections as RTCPeerConnection[]) {
      if (pc.connectionState === 'closed') continue;
      (await pc.getStats()).forEach((s: any) => {
        if (s.type !== 'inbound-rtp' || s.kind !== kind) return;
        framesDecoded += s.framesDecoded ?? 0;
        packets += s.packetsReceived ?? 0;
      });
    }
    return { framesDecoded, packets };
  }, kind);
}

const occupant = (channelId: string, userId: string) =>
  `.voice-channel-block:has([data-voice-channel-id="${channelId}"]) .voice-mini-user[data-user-id="${userId}"]`;

describe('voice session in the client', { skip: canRun ? false : 'needs root, a built vesmoro-media and the built client' }, () => {
  let svc: RunningService;
  let lab: MediaLab;
  let alice: Page, bob: Page;
  let aliceId: string, bobId: string, voiceChannelId: string;

  const bypassed: string[] = [];

  /** Signs a demo user in with the given microphone processing settings. */
  async function signedIn(name: string, audio: { noiseSuppressionEnabled: boolean; inputGain: number }): Promise<Page> {
    const page = await lab.newContextPage();
    page.on('pageerror', (e) => console.error(`[${name} page]`, e.message));
    page.on('console', (m) => {
      if (m.text().includes('bypass')) bypassed.push(`${name}: ${m.text()}`);
    });
    await page.evaluateOnNewDocument(recordPeerConnections);
    await page.evaluateOnNewDocument((audio) => {
      if (!localStorage.getItem('vesmoro-settings'))
        localStorage.setItem('vesmoro-settings', JSON.stringify({ version: 1, state: { localePreference: 'en', ...audio } }));
    }, audio);
    await signInToApp(page, `http://127.0.0.1:${PORT}`, name, 'vesmoro-demo', null);
    await page.waitForSelector(`[data-voice-channel-id="${voiceChannelId}"]`, WAIT);
    return page;
  }

  before(async () => {
    svc = await startService({ port: PORT, demoData: true, webRoot: WEB_ROOT });
    lab = await startMediaLab({ secretsFile: path.join(svc.dataDir, 'secrets.json'), browserFlags: ['--auto-select-desktop-capture-source=Entire screen'] });
    await lab.forwardPort(PORT);
    const [a, b] = [await loginUser(svc, 'alice', 'vesmoro-demo'), await loginUser(svc, 'bob', 'vesmoro-demo')];
    [aliceId, bobId] = [a.user.id, b.user.id];
    const servers = await (await fetch(`${svc.origin}/api/servers`, { headers: { authorization: `Bearer ${a.accessToken}` } })).json();
    const channels = await (await fetch(`${svc.origin}/api/servers/${servers[0].id}/channels`, { headers: { authorization: `Bearer ${a.accessToken}` } })).json();
    voiceChannelId = channels.find((c: any) => c.type === 'voice').id;
    // Alice's microphone goes through the gain stage alone, Bob's through RNNoise
    // (which treats the test tone as noise, so only Alice's level is measured).
    alice = await signedIn('alice', { noiseSuppressionEnabled: false, inputGain: 150 });
    bob = await signedIn('bob', { noiseSuppressionEnabled: true, inputGain: 100 });
  });
  after(async () => {
    await lab?.stop();
    await svc?.stop();
  });

  test('both join from the sidebar, see each other and hear each other', async () => {
    // Each waits for its own row without the microphone-off mark: joined and publishing.
    await alice.click(`[data-voice-channel-id="${voiceChannelId}"]`);
    await alice.waitForSelector(`${occupant(voiceChannelId, aliceId)}:not(:has(.voice-mini-state))`, WAIT);
    await bob.click(`[data-voice-channel-id="${voiceChannelId}"]`);
    await bob.waitForSelector(`${occupant(voiceChannelId, bobId)}:not(:has(.voice-mini-state))`, WAIT);
    await alice.waitForSelector(occupant(voiceChannelId, bobId), WAIT);
    await bob.waitForSelector(occupant(voiceChannelId, aliceId), WAIT);
    await until('alice receives bob', async () => (await inboundOf(alice, 'audio')).packets > 0, WAIT_MS);
    assert.deepEqual(bypassed, [], 'bob\'s microphone went through RNNoise');
    // The fake microphone's tone, through Alice's gain stage, makes her speak for Bob.
    // (Playback is mixed in Web Audio, which headless Chromium never pulls, so
    // the received level itself stays unmeasured here.)
    await until('bob receives alice', async () => (await inboundOf(bob, 'audio')).packets > 0, WAIT_MS);
    await bob.waitForSelector(`${occupant(voiceChannelId, aliceId)}.is-speaking`, WAIT);
  });

  test('a mute is seen by the other and unmuting speaks again', async () => {
    await alice.click('.voice-control.is-mic');
    await bob.waitForSelector(`${occupant(voiceChannelId, aliceId)} .voice-mini-state`, WAIT);
    await bob.waitForSelector(`${occupant(voiceChannelId, aliceId)}:not(.is-speaking)`, WAIT);
    assert.equal(await alice.$eval('.voice-control.is-mic', (b) => b.getAttribute('aria-pressed')), 'true');
    await alice.click('.voice-control.is-mic');
    await bob.waitForSelector(`${occupant(voiceChannelId, aliceId)}:not(:has(.voice-mini-state))`, WAIT);
    await bob.waitForSelector(`${occupant(voiceChannelId, aliceId)}.is-speaking`, WAIT);
  });

  test('a screen share reaches the other as video', async () => {
    await bob.click('.voice-share');
    await bob.waitForSelector('.share-dialog .modal-actions .button.is-primary:not([disabled])', WAIT);
    // The lightest profile keeps two software encoders on a busy machine quick.
    await bob.click('.share-dialog input[name="share-resolution"]');
    await bob.click('.share-dialog .modal-actions .button.is-primary');
    await alice.waitForSelector(`${occupant(voiceChannelId, bobId)} .voice-mini-live`, WAIT);
    await alice.click(`${occupant(voiceChannelId, bobId)} .voice-mini-live`);
    // Software encoding of the share is the slowest step on a busy machine.
    await until('share packets reach alice', async () => (await inboundOf(alice, 'video')).packets > 0, 2 * WAIT_MS);
    await until('alice decodes the share', async () => (await inboundOf(alice, 'video')).framesDecoded > 0, 2 * WAIT_MS);
  });

  test('leaving removes the participant for the other', async () => {
    await bob.click('.voice-control.is-leave');
    await alice.waitForSelector(occupant(voiceChannelId, bobId), { hidden: true, ...WAIT });
    await bob.waitForSelector(occupant(voiceChannelId, bobId), { hidden: true, ...WAIT });
  });
});
