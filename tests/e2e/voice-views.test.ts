// The voice views in Debian's Chromium with the real local service and the
// real media server: two people in two browser contexts meet on a voice
// channel's stage, see each other's cards and microphone state, leave from
// the profile card and from the stage; a recorded voice message is sent as an
// audio attachment. The pages run inside the media lab's network namespace
// (Janus needs it); a small relay there brings the service's port in over a
// Unix socket. Needs root.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'puppeteer-core';
import { signInToApp } from '../support/browser.ts';
import { mediaBinary, startMediaLab, type MediaLab } from '../support/media.ts';
import { api, loginUser, startService, type RunningService } from '../support/service.ts';

const BUILD = process.env.VESMORO_BUILD_DIR ?? '';
const SHOTS = path.join(BUILD, 'screenshots');
// Remote state crosses the media server; a loaded machine can take a while.
const REMOTE_MS = 30000;
const WEB_ROOT = path.join(BUILD, 'client-dist');
const PORT = Number(new URL(process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5383').port);
const canRun = process.getuid?.() === 0 && existsSync(mediaBinary()) && existsSync(path.join(WEB_ROOT, 'index.html'));

// Inside the namespace: the service's port, relayed to the Unix socket given as argument.
const RELAY = `
const net = require('node:net');
net.createServer((c) => {
  const u = net.connect(process.argv[1]);
  c.pipe(u).pipe(c);
  c.on('error', () => u.destroy());
  u.on('error', () => c.destroy());
}).listen(${PORT}, '127.0.0.1', () => console.log('ready'));
`;

type Person = { id: string; page: Page };

const open: { service?: RunningService; lab?: MediaLab; relay?: ChildProcess; outer?: net.Server; dir?: string } = {};
after(async () => {
  open.relay?.kill('SIGKILL');
  open.outer?.close();
  await open.lab?.stop();
  await open.service?.stop();
  if (open.dir) await rm(open.dir, { recursive: true, force: true });
});

/** Lets pages inside the lab's namespace reach the service on its usual origin. */
async function relayServiceInto(lab: MediaLab, dir: string): Promise<void> {
  const socket = path.join(dir, 'service.sock');
  open.outer = net.createServer((c) => {
    const s = net.connect(PORT, '127.0.0.1');
    c.pipe(s).pipe(c);
    c.on('error', () => s.destroy());
    s.on('error', () => c.destroy());
  });
  await new Promise<void>((r) => open.outer!.listen(socket, r));
  const relay = (open.relay = spawn('nsenter', ['-t', String(lab.mediaPid), '-n', 'setpriv', '--pdeathsig', 'KILL', process.execPath, '-e', RELAY, socket], {
    stdio: ['ignore', 'pipe', 'inherit'],
  }));
  await new Promise<void>((resolve, reject) => {
    relay.stdout!.once('data', () => resolve());
    relay.once('exit', (code) => reject(new Error(`relay exited ${code}`)));
  });
}

async function signIn(page: Page, identifier: string): Promise<Person> {
  page.on('pageerror', (e) => console.error(`[page ${identifier}]`, e.message));
  await page.setViewport({ width: 1280, height: 800 });
  await signInToApp(page, `http://127.0.0.1:${PORT}`, identifier, 'vesmoro-demo');
  const login = await loginUser(open.service!, identifier, 'vesmoro-demo');
  return { id: login.user.id, page };
}

const clickByText = (page: Page, selector: string, text: string) =>
  page.waitForFunction(
    (sel, t) => {
      const el = [...document.querySelectorAll<HTMLElement>(sel)].find((e) => e.textContent?.trim() === t);
      el?.click();
      return !!el;
    },
    {},
    selector,
    text,
  );

/** The card shows an open microphone: ready or speaking. */
const waitCardOpen = (page: Page, userId: string) =>
  page.waitForFunction(
    (id) => ['Ready', 'Speaking'].includes(document.querySelector(`.voice-card[data-user-id="${id}"] .voice-card-state`)?.textContent ?? ''),
    { timeout: REMOTE_MS },
    userId,
  );

async function waitCardState(page: Page, userId: string, state: string | null) {
  const read = () => page.$eval(`.voice-card[data-user-id="${userId}"] .voice-card-state`, (e) => e.textContent).catch(() => null);
  try {
    await page.waitForFunction(
      (id, s) => (document.querySelector(`.voice-card[data-user-id="${id}"] .voice-card-state`)?.textContent ?? null) === s,
      { timeout: REMOTE_MS },
      userId,
      state,
    );
  } catch (error) {
    throw new Error(`card of ${userId} never read ${JSON.stringify(state)}; it reads ${JSON.stringify(await read())}`, { cause: error });
  }
}

describe('voice views', { skip: canRun ? false : 'needs root, a built vesmoro-media and the client build' }, () => {
  let alice: Person, bob: Person;
  let voiceChannelId = '';

  before(async () => {
    open.dir = await mkdtemp(path.join(tmpdir(), 'vesmoro-voice-views-'));
    open.service = await startService({ port: PORT, demoData: true, webRoot: WEB_ROOT });
    open.lab = await startMediaLab({ secretsFile: path.join(open.service.dataDir, 'secrets.json') });
    await relayServiceInto(open.lab, open.dir);
    const first = await open.lab.newPage();
    const second = await (await first.browser().createBrowserContext()).newPage();
    [alice, bob] = await Promise.all([signIn(first, 'alice'), signIn(second, 'bob')]);
    const token = (await loginUser(open.service, 'alice', 'vesmoro-demo')).accessToken;
    const [lounge] = (await api(open.service, 'GET', '/servers', undefined, token)).body;
    const channels = (await api(open.service, 'GET', `/servers/${lounge.id}/channels`, undefined, token)).body;
    voiceChannelId = channels.find((c: any) => c.type === 'voice' && c.name === 'Gaming').id;
  });

  test('both meet on the stage, see each other muted, leave from the profile card and rejoin from the stage', async () => {
    const view = `.voice-view[data-channel-id="${voiceChannelId}"]`;
    for (const p of [alice, bob]) {
      await clickByText(p.page, '.channel-item-name', 'Gaming');
      await p.page.waitForSelector(`${view}.is-connected`, { timeout: 20000 });
    }
    for (const [p, other] of [[alice, bob], [bob, alice]] as const) {
      await p.page.waitForSelector(`.voice-card[data-user-id="${other.id}"]`, { timeout: REMOTE_MS });
      await p.page.waitForSelector(`.voice-card[data-user-id="${p.id}"]`);
    }
    await waitCardOpen(bob.page, alice.id);
    await mkdir(SHOTS, { recursive: true });
    await bob.page.screenshot({ path: path.join(SHOTS, 'voice-stage.png') });

    await alice.page.click('button[aria-label="Mikrofonu kapat"]');
    await alice.page.waitForSelector('button[aria-label="Mikrofonu aç"][aria-pressed="true"]');
    await waitCardState(bob.page, alice.id, 'Microphone off');
    await waitCardState(alice.page, alice.id, 'Microphone off');
    await alice.page.click('button[aria-label="Mikrofonu aç"]');
    await waitCardOpen(bob.page, alice.id);

    // The profile card's leave keeps the stage on screen, now with its join button.
    await bob.page.click('button[aria-label="Ses kanalından ayrıl"]');
    await bob.page.waitForSelector(`${view}:not(.is-connected) .voice-join:not([disabled])`, { timeout: 20000 });
    await waitCardState(alice.page, bob.id, null);
    await bob.page.click(`${view} .voice-join`);
    await bob.page.waitForSelector(`${view}.is-connected .voice-card[data-user-id="${alice.id}"]`, { timeout: REMOTE_MS });
    await alice.page.waitForSelector(`.voice-card[data-user-id="${bob.id}"]`, { timeout: REMOTE_MS });

    // The stage's own leave goes back to a text channel.
    await bob.page.click(`${view} .voice-leave`);
    await bob.page.waitForSelector('.is-chat-panel', { timeout: 20000 });
    await waitCardState(alice.page, bob.id, null);
    // The card's voice buttons go once the leave has finished.
    await bob.page.waitForFunction(() => !document.querySelector('button[aria-label="Ses kanalından ayrıl"]'), { timeout: REMOTE_MS });
  });

  test('a recorded voice message is sent as an audio attachment', async () => {
    const page = bob.page;
    await page.waitForSelector('.voice-message-start:not([disabled])');
    await page.click('.voice-message-start');
    // A busy page may tick past 0:01 between two looks: at least a second is enough.
    await page.waitForFunction(() => /^0:(0[1-9]|[1-5]\d)$/.test(document.querySelector('.voice-message-time')?.textContent ?? ''), { timeout: REMOTE_MS });
    await page.click('.voice-message-stop');
    await page.waitForSelector('.composer-attachment[data-file-name^="voice-"]', { timeout: 10000 });
    const name = await page.$eval('.composer-attachment[data-file-name^="voice-"]', (e) => (e as HTMLElement).dataset.fileName!);
    assert.match(name, /^voice-\d{13}\.webm$/);
    await page.click('.composer-send-button');
    await page.waitForFunction(() => document.querySelectorAll('.composer-attachment').length === 0, { timeout: 15000 });
    for (const p of [page, alice.page]) {
      if (p === alice.page) await clickByText(p, '.channel-item-name', 'general');
      await p.waitForSelector('.message-attachments audio[controls][preload="metadata"]', { timeout: 15000 });
    }
  });
});
