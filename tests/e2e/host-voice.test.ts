// Voice, calls, sharing, push-to-talk, voice messages and notifications in the
// real desktop host: Alice uses the app under Xvfb (its web engine given fake
// devices), Bob the client in a Chromium page, both through the real service
// and the real vesmoro-media. The host, its Xvfb and the page run inside the
// media lab's network namespace (Janus needs it); the service's port is
// carried in, the host's DevTools port out. Needs root.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import type { Page } from 'puppeteer-core';
import { signInToApp } from '../support/browser.ts';
import { startDbusSession, type DbusSession } from '../support/dbus-session.ts';
import { hostDisplay, hostExecutable, invoke, startHost, type RunningHost } from '../support/host.ts';
import { mediaBinary, startMediaLab, until, type MediaLab } from '../support/media.ts';
import { startNotificationServer, type NotificationServer } from '../support/notifications.ts';
import { api, loginUser, startService, type RunningService } from '../support/service.ts';

const BUILD = process.env.VESMORO_BUILD_DIR ?? '';
const WEB_ROOT = path.join(BUILD, 'client-dist');
const PORT = Number(new URL(process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5080').port);
const ORIGIN = `http://127.0.0.1:${PORT}`;
const PASSWORD = 'vesmoro-demo';
// Remote state crosses the media server; a loaded machine can take a while.
const WAIT_MS = 60_000;
const WAIT = { timeout: WAIT_MS };
// Each journey's own limit: a hang fails with its step, and the rooms are still closed after.
const STEP = { timeout: 240_000 };
const canRun = process.getuid?.() === 0 && existsSync(mediaBinary()) && existsSync(hostExecutable()) &&
  existsSync(path.join(WEB_ROOT, 'index.html'));

// Every peer connection a page makes, so the test reads what really arrives.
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

/** Inbound figures of one media kind over the page's open peer connections. */
function inboundOf(page: Page, kind: 'audio' | 'video') {
  return page.evaluate(async (kind) => {
    let bytes = 0, packets = 0, framesDecoded = 0, decodingStreams = 0;
    for (const pc of (window as any).__peerConnections as RTCPeerConnection[]) {
      if (pc.connectionState === 'closed') continue;
      (await pc.getStats()).forEach((s: any) => {
        if (s.type !== 'inbound-rtp' || s.kind !== kind) return;
        bytes += s.bytesReceived ?? 0;
        packets += s.packetsReceived ?? 0;
        framesDecoded += s.framesDecoded ?? 0;
        if ((s.framesDecoded ?? 0) > 0) decodingStreams++;
      });
    }
    return { bytes, packets, framesDecoded, decodingStreams };
  }, kind);
}

type Occupant = { present: boolean; muted: boolean; speaking: boolean; live: boolean };

// The host's engine predates the :has() selector, so rows are found by walking the tree.
function occupantIn(page: Page, channelId: string, userId: string): Promise<Occupant> {
  return page.evaluate((channelId, userId) => {
    const block = document.querySelector(`[data-voice-channel-id="${channelId}"]`)?.closest('.voice-channel-block');
    const row = block?.querySelector(`.voice-mini-user[data-user-id="${userId}"]`);
    return {
      present: !!row,
      muted: !!row?.querySelector('.voice-mini-state'),
      speaking: !!row?.classList.contains('is-speaking'),
      live: !!row?.querySelector('.voice-mini-live'),
    };
  }, channelId, userId);
}

async function occupantIs(page: Page, channelId: string, userId: string, want: Partial<Occupant>, what: string): Promise<void> {
  let last: Occupant | undefined;
  await until(what, async () => {
    last = await occupantIn(page, channelId, userId);
    return Object.entries(want).every(([k, v]) => last![k as keyof Occupant] === v);
  }, WAIT_MS).catch((error) => {
    throw new Error(`${error.message}; the row reads ${JSON.stringify(last)}`);
  });
}

async function clickText(page: Page, selector: string, text: string): Promise<void> {
  await page.waitForFunction(
    (sel, t) => {
      const el = [...document.querySelectorAll<HTMLElement>(sel)].find((e) => e.textContent?.trim() === t && !(e as HTMLButtonElement).disabled);
      el?.click();
      return !!el;
    },
    WAIT,
    selector,
    text,
  );
}

const waitText = (page: Page, selector: string, text: string) =>
  page.waitForFunction((s, t) => [...document.querySelectorAll(s)].some((e) => e.textContent?.includes(t)), WAIT, selector, text);

// Received audio is only decoded and measured while something plays it; a
// headless page never pulls the client's Web Audio mix, so plain audio
// elements play every received track as well.
function playEveryReceivedTrack(page: Page): Promise<void> {
  return page.evaluate(() => {
    const playing = ((window as any).__playing ??= new Set<string>()) as Set<string>;
    for (const pc of (window as any).__peerConnections as RTCPeerConnection[]) {
      if (pc.connectionState === 'closed') continue;
      for (const r of pc.getReceivers()) {
        if (r.track.kind !== 'audio' || playing.has(r.track.id)) continue;
        playing.add(r.track.id);
        const el = document.createElement('audio');
        el.srcObject = new MediaStream([r.track]);
        document.body.appendChild(el);
        void el.play().catch(() => undefined);
      }
    }
  });
}

/** Sound energy the page receives over `ms` (sum of the inbound streams' energy growth). */
async function receivedEnergy(page: Page, ms: number): Promise<number> {
  const energy = () => page.evaluate(async () => {
    let total = 0;
    for (const pc of (window as any).__peerConnections as RTCPeerConnection[]) {
      if (pc.connectionState === 'closed') continue;
      (await pc.getStats()).forEach((s: any) => {
        if (s.type === 'inbound-rtp' && s.kind === 'audio') total += s.totalAudioEnergy ?? 0;
      });
    }
    return total;
  });
  const first = await energy();
  await new Promise((r) => setTimeout(r, ms));
  return (await energy()) - first;
}

const SETTINGS = { version: 1, state: { localePreference: 'en', theme: 'amber', noiseSuppressionEnabled: false } };

describe('voice in the desktop host', { skip: canRun ? false : 'needs root, a built host, vesmoro-media and the client build', concurrency: false }, () => {
  let service: RunningService;
  let lab: MediaLab;
  let session: DbusSession;
  let notifications: NotificationServer;
  let host: RunningHost;
  let alice: Page, bob: Page;
  let aliceId = '', bobId = '', serverId = '', voiceId = '', generalId = '', directId = '';
  let bobToken = '';

  async function xdotool(...args: string[]): Promise<void> {
    const display = await hostDisplay(host);
    await promisify(execFile)('nsenter', ['-t', String(lab.namespacePid), '-n', 'xdotool', ...args], { env: { ...process.env, ...display } });
  }

  before(async () => {
    service = await startService({ port: PORT, demoData: true, webRoot: WEB_ROOT });
    lab = await startMediaLab({ secretsFile: path.join(service.dataDir, 'secrets.json') });
    await lab.forwardPort(PORT);
    session = await startDbusSession();
    notifications = await startNotificationServer(session);
    const fakeDevices = ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream', '--allow-loopback-in-peer-connection',
      `--use-file-for-fake-audio-capture=${lab.tone}`, '--autoplay-policy=no-user-gesture-required'];
    host = await startHost({
      namespace: { pid: lab.namespacePid, exposePort: lab.exposePort },
      env: { DBUS_SESSION_BUS_ADDRESS: session.address, QTWEBENGINE_CHROMIUM_FLAGS: fakeDevices.join(' ') },
    });

    const [a, b] = [await loginUser(service, 'alice', PASSWORD), await loginUser(service, 'bob', PASSWORD)];
    [aliceId, bobId, bobToken] = [a.user.id, b.user.id, b.accessToken];
    serverId = (await api(service, 'GET', '/servers', undefined, a.accessToken)).body[0].id;
    const channels = (await api(service, 'GET', `/servers/${serverId}/channels`, undefined, a.accessToken)).body;
    voiceId = channels.find((c: any) => c.type === 'voice').id;
    generalId = channels.find((c: any) => c.name === 'general').id;
    const conversations = (await api(service, 'GET', '/conversations', undefined, a.accessToken)).body;
    directId = conversations.find((c: any) => c.type === 'direct' && c.members.some((m: any) => m.userId === bobId)).id;

    alice = host.page;
    alice.on('pageerror', (e) => console.error('[host page]', e.message));
    await alice.evaluateOnNewDocument(recordPeerConnections);
    await alice.evaluate((s) => localStorage.setItem('vesmoro-settings', JSON.stringify(s)), SETTINGS);
    await alice.reload({ waitUntil: 'domcontentloaded' });
    await alice.waitForSelector('input[name="identifier"]', WAIT);
    await alice.type('input[name="identifier"]', 'alice');
    await alice.type('input[name="password"]', PASSWORD);
    await alice.click('button[type="submit"]');
    await alice.waitForSelector('.workspace-page', WAIT);

    bob = await lab.newContextPage();
    bob.on('pageerror', (e) => console.error('[bob page]', e.message));
    await bob.setViewport({ width: 1280, height: 800 });
    await bob.evaluateOnNewDocument(recordPeerConnections);
    await bob.evaluateOnNewDocument((s) => {
      if (!localStorage.getItem('vesmoro-settings')) localStorage.setItem('vesmoro-settings', JSON.stringify(s));
    }, SETTINGS);
    await signInToApp(bob, ORIGIN, 'bob', PASSWORD, null);
    for (const page of [alice, bob]) await page.waitForSelector(`[data-voice-channel-id="${voiceId}"]`, WAIT);
  }, { timeout: 300_000 });

  after(async () => {
    await host?.stop();
    await lab?.stop();
    await session?.stop();
    await service?.stop();
  });

  test('in one voice channel each receives the other; mute, unmute and speaking are seen', STEP, async () => {
    await alice.click(`[data-voice-channel-id="${voiceId}"]`);
    await occupantIs(alice, voiceId, aliceId, { present: true, muted: false }, 'alice joined and publishing');
    await bob.click(`[data-voice-channel-id="${voiceId}"]`);
    await occupantIs(bob, voiceId, bobId, { present: true, muted: false }, 'bob joined and publishing');
    await occupantIs(alice, voiceId, bobId, { present: true }, 'alice lists bob');
    await occupantIs(bob, voiceId, aliceId, { present: true }, 'bob lists alice');

    await until('the host receives bob\'s audio', async () => (await inboundOf(alice, 'audio')).bytes > 0, WAIT_MS);
    await until('bob receives the host\'s audio', async () => (await inboundOf(bob, 'audio')).bytes > 0, WAIT_MS);
    await occupantIs(bob, voiceId, aliceId, { speaking: true }, 'bob sees alice speaking');
    await occupantIs(alice, voiceId, bobId, { speaking: true }, 'alice sees bob speaking');

    await alice.click('.voice-control.is-mic');
    await occupantIs(bob, voiceId, aliceId, { muted: true, speaking: false }, 'bob sees alice muted');
    await alice.click('.voice-control.is-mic');
    await occupantIs(bob, voiceId, aliceId, { muted: false, speaking: true }, 'bob sees alice speak again');
  });

  test('a camera and a screen share started in the host are decoded by the other', STEP, async () => {
    await alice.waitForSelector(`.voice-view[data-channel-id="${voiceId}"].is-connected .voice-camera:not([disabled])`, WAIT);
    await alice.click('.voice-camera');
    await until('bob decodes the camera', async () => (await inboundOf(bob, 'video')).framesDecoded > 0, 2 * WAIT_MS);
    await alice.click('.voice-share');
    await alice.waitForSelector('.share-dialog .modal-actions .button.is-primary:not([disabled])', WAIT);
    // The host's engine has no picker: the dialog says the whole screen goes out.
    await waitText(alice, '.share-dialog .share-note', 'The desktop app shares your whole screen');
    // The lightest profile keeps two software encoders quick on a busy machine.
    await alice.click('.share-dialog input[name="share-resolution"]');
    await alice.click('.share-dialog .modal-actions .button.is-primary');
    await occupantIs(bob, voiceId, aliceId, { live: true }, 'bob sees alice live');
    await bob.evaluate((channelId, userId) => {
      const block = document.querySelector(`[data-voice-channel-id="${channelId}"]`)?.closest('.voice-channel-block');
      block?.querySelector<HTMLElement>(`.voice-mini-user[data-user-id="${userId}"] .voice-mini-live`)?.click();
    }, voiceId, aliceId);
    await until('bob decodes the camera and the share', async () => (await inboundOf(bob, 'video')).decodingStreams >= 2, 2 * WAIT_MS);
    await alice.click('.voice-stop-share');
    await occupantIs(bob, voiceId, aliceId, { live: false }, 'the share ends for bob');
    await alice.click('.voice-camera');
  });

  test('push-to-talk through the host\'s global shortcut: the other receives sound only while the key is held', STEP, async () => {
    await clickText(alice, '.profile-card-actions .button', 'Ayarlar');
    await alice.waitForSelector('input[name="voiceActivationMode"][value="push-to-talk"]', WAIT);
    await alice.click('input[name="voiceActivationMode"][value="push-to-talk"]');
    await until('the default shortcut is registered with the host', async () =>
      (await invoke(alice, 'plugin:global-shortcut|is_registered', { shortcut: 'Alt+Shift+V' })).value === true, WAIT_MS);
    await alice.keyboard.press('Escape');
    await occupantIs(bob, voiceId, aliceId, { muted: true, speaking: false }, 'released: bob sees alice silent');
    await playEveryReceivedTrack(bob);
    // What was said before is still on its way for a moment.
    await new Promise((r) => setTimeout(r, 1000));
    const before = await receivedEnergy(bob, 3000);

    let held = 0;
    await xdotool('keydown', 'alt+shift+v');
    try {
      await occupantIs(bob, voiceId, aliceId, { muted: false, speaking: true }, 'held: bob hears alice');
      held = await receivedEnergy(bob, 3000);
    } finally {
      await xdotool('keyup', 'alt+shift+v');
    }
    await occupantIs(bob, voiceId, aliceId, { muted: true, speaking: false }, 'let go: bob sees alice silent again');
    await new Promise((r) => setTimeout(r, 1000));
    const after = await receivedEnergy(bob, 3000);
    assert.ok(held > 0.1 && held > 10 * Math.max(before, after), `received sound energy: before ${before}, held ${held}, after ${after}`);

    await clickText(alice, '.profile-card-actions .button', 'Ayarlar');
    await alice.click('input[name="voiceActivationMode"][value="open-mic"]');
    await until('the shortcut is let go', async () =>
      (await invoke(alice, 'plugin:global-shortcut|is_registered', { shortcut: 'Alt+Shift+V' })).value === false, WAIT_MS);
    await alice.keyboard.press('Escape');
    await occupantIs(bob, voiceId, aliceId, { muted: false }, 'open microphone again');
  });

  test('a conversation call started in the host is answered in the page', STEP, async () => {
    for (const page of [alice, bob]) {
      if (await page.$('.voice-control.is-leave')) await page.click('.voice-control.is-leave');
      await page.waitForFunction(() => !document.querySelector('.voice-control.is-leave'), WAIT);
    }
    await alice.click('.server-dock-button.is-home');
    await alice.click(`.conversation-inbox-sidebar .inbox-item[data-conversation-id="${directId}"]`);
    await clickText(alice, '.friends-chat-actions .button', 'Call');
    // The invitation reaches Bob live; he answers from the conversation.
    await waitText(bob, '.toast-card', 'Alice');
    await bob.click('.server-dock-button.is-home');
    await bob.click(`.conversation-inbox-sidebar .inbox-item[data-conversation-id="${directId}"]`);
    await clickText(bob, '.friends-chat-actions .button', 'Join');
    for (const page of [alice, bob]) await waitText(page, '.friends-chat-chips .chip.is-voice', '2');
    await until('the host receives bob in the call', async () => (await inboundOf(alice, 'audio')).bytes > 0, WAIT_MS);
    await until('bob receives the host in the call', async () => (await inboundOf(bob, 'audio')).bytes > 0, WAIT_MS);
    await clickText(alice, '.friends-chat-actions .button', 'Leave');
    await bob.waitForFunction(() => !document.querySelector('.friends-chat-chips .chip.is-voice')?.textContent?.includes('2'), WAIT);
    await clickText(bob, '.friends-chat-actions .button', 'Leave');
  });

  test('a voice message recorded in the host arrives as an audio attachment', STEP, async () => {
    await alice.click('.server-dock-list .server-dock-button');
    await clickText(alice, '.channel-item-name', 'general');
    await alice.waitForSelector(`.is-chat-panel[data-channel-id="${generalId}"] .voice-message-start:not([disabled])`, WAIT);
    await alice.click('.voice-message-start');
    await alice.waitForFunction(() => /^0:(0[1-9]|[1-5]\d)$/.test(document.querySelector('.voice-message-time')?.textContent ?? ''), WAIT);
    await alice.click('.voice-message-stop');
    await alice.waitForSelector('.composer-attachment[data-file-name^="voice-"]', WAIT);
    const name = await alice.$eval('.composer-attachment[data-file-name^="voice-"]', (e) => (e as HTMLElement).dataset.fileName!);
    await alice.click('.composer-send-button');
    await alice.waitForFunction(() => document.querySelectorAll('.composer-attachment').length === 0, WAIT);
    await bob.click('.server-dock-list .server-dock-button');
    await clickText(bob, '.channel-item-name', 'general');
    // Bob's timeline plays it as audio under the name the host recorded it with.
    await bob.waitForFunction((name) => [...document.querySelectorAll('.attachment-audio')].some((e) =>
      e.querySelector('audio[controls]') && e.textContent?.includes(name)), WAIT, name).catch(async (error) => {
      const toasts = await alice.$$eval('.toast-card', (all) => all.map((e) => e.textContent));
      const seen = await bob.$$eval('.message-attachments', (all) => all.map((e) => e.outerHTML.slice(0, 300)));
      const stored = (await api(service, 'GET', `/channels/${generalId}/messages`, undefined, bobToken)).body;
      throw new Error(`bob has no ${name}; alice's toasts ${JSON.stringify(toasts)}; bob's attachments ${JSON.stringify(seen)}; ` +
        `stored ${JSON.stringify(stored).slice(0, 600)}`, { cause: error });
    });
  });

  test('a mention arriving while the window is hidden raises a desktop notification whose action opens it', STEP, async () => {
    const created = await api(service, 'POST', `/servers/${serverId}/channels`, { name: 'alerts', type: 'text', topic: null, categoryId: null },
      (await loginUser(service, 'alice', PASSWORD)).accessToken);
    const alertsId = created.body.id;
    await alice.waitForSelector(`[data-channel-id="${alertsId}"]`, WAIT);
    // The title bar's close hides the window to the tray, as a user would leave it.
    await alice.click('.desktop-titlebar button[aria-label="Kapat"]');
    await until('the window is hidden', async () => (await invoke(alice, 'plugin:window|is_visible')).value === false, WAIT_MS);
    await until('the page knows it is hidden', async () => (await alice.evaluate(() => document.visibilityState)) === 'hidden', WAIT_MS);

    const sent = await api(service, 'POST', `/channels/${alertsId}/messages`, { content: `<@${aliceId}> the build is green`, attachments: [] }, bobToken);
    assert.equal(sent.status, 200, JSON.stringify(sent.body));
    const shown = await notifications.waitFor((n) => n.body.includes('the build is green'), WAIT_MS);
    assert.equal(shown.app, 'Vesmoro');
    assert.ok(shown.actions.includes('open-notification'), JSON.stringify(shown.actions));

    notifications.invokeAction(shown.id, 'open-notification');
    await until('the window is shown', async () => (await invoke(alice, 'plugin:window|is_visible')).value === true, WAIT_MS);
    await alice.waitForSelector(`.is-chat-panel[data-channel-id="${alertsId}"]`, WAIT);
    await alice.waitForSelector(`.message-row.is-highlighted[data-message-id="${sent.body.id}"]`, WAIT);
  });
});
