// A voice join while the media server is down, in the real client with the
// real livekit-client against the real service: the user is told once, the
// service is told the user left, and nobody else sees the user in the channel.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';
import path from 'node:path';
import type { Page } from 'puppeteer-core';
import { launchBrowser, signInToApp, type LaunchedBrowser } from '../support/browser.ts';
import { loginUser, startService, type RunningService } from '../support/service.ts';

const BUILD = process.env.VESMORO_BUILD_DIR ?? '';
const WEB_ROOT = path.join(BUILD, 'client-dist');
const PORT = Number(new URL(process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5080').port);
// The library's own limit is two attempts of 15 s each; this waits well past it.
const WAIT = { timeout: 90_000 };
const FAILED = 'The voice channel could not be joined.';

/** A loopback port nobody listens on: the media server named in the tickets is down. */
async function deadPort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  const { port } = server.address() as { port: number };
  await new Promise((r) => server.close(r));
  return port;
}

/** Every toast text the page shows, recorded as it appears. */
function recordToasts(): void {
  const seen: string[] = ((window as any).__toasts = []);
  new MutationObserver((changes) => {
    for (const change of changes)
      for (const node of change.addedNodes)
        if (node instanceof Element)
          for (const m of [node, ...node.querySelectorAll('.toast-message')]) if (m.matches('.toast-message')) seen.push(m.textContent ?? '');
  }).observe(document, { childList: true, subtree: true });
}

const occupant = (channelId: string, userId: string) =>
  `.voice-channel-block:has([data-voice-channel-id="${channelId}"]) .voice-mini-user[data-user-id="${userId}"]`;

describe('a voice join with the media server down', { skip: existsSync(path.join(WEB_ROOT, 'index.html')) ? false : 'needs the built client' }, () => {
  let svc: RunningService;
  let browser: LaunchedBrowser;
  let alice: Page, bob: Page;
  let aliceId: string, voiceChannelId: string;
  const aliceRest: string[] = [];

  before(async () => {
    svc = await startService({ port: PORT, demoData: true, webRoot: WEB_ROOT, extraArgs: ['--media-url', `ws://127.0.0.1:${await deadPort()}`] });
    const a = await loginUser(svc, 'alice', 'vesmoro-demo');
    aliceId = a.user.id;
    const auth = { headers: { authorization: `Bearer ${a.accessToken}` } };
    const servers = await (await fetch(`${svc.origin}/api/servers`, auth)).json();
    const channels = await (await fetch(`${svc.origin}/api/servers/${servers[0].id}/channels`, auth)).json();
    voiceChannelId = channels.find((c: any) => c.type === 'voice').id;
    browser = await launchBrowser();
    const open = async (name: string) => {
      const page = await (await browser.browser.createBrowserContext()).newPage();
      await page.evaluateOnNewDocument(recordToasts);
      await signInToApp(page, svc.origin, name, 'vesmoro-demo');
      await page.waitForSelector(`[data-voice-channel-id="${voiceChannelId}"]`, WAIT);
      return page;
    };
    alice = await open('alice');
    bob = await open('bob');
    alice.on('request', (r) => {
      if (r.method() === 'POST' && /\/voice\/(join|leave)$/.test(r.url())) aliceRest.push(r.url().replace(/.*\/voice\//, ''));
    });
  });
  after(async () => {
    await browser?.close();
    await svc?.stop();
  });

  test('one error toast, a REST leave after the join, and the other user never keeps her listed', async () => {
    await alice.click(`[data-voice-channel-id="${voiceChannelId}"]`);
    await alice.waitForFunction((t) => (window as any).__toasts.includes(t), WAIT, FAILED);
    // The service hears the leave, and Bob's sidebar follows it.
    const deadline = Date.now() + WAIT.timeout;
    while (aliceRest.at(-1) !== 'leave' && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(aliceRest, ['join', 'leave']);
    await bob.waitForSelector(occupant(voiceChannelId, aliceId), { hidden: true, ...WAIT });
    await alice.waitForSelector(occupant(voiceChannelId, aliceId), { hidden: true, ...WAIT });
    const admin = await loginUser(svc, 'alice', 'vesmoro-demo');
    const servers = await (await fetch(`${svc.origin}/api/servers`, { headers: { authorization: `Bearer ${admin.accessToken}` } })).json();
    const state = await (await fetch(`${svc.origin}/api/servers/${servers[0].id}/voice-state`, { headers: { authorization: `Bearer ${admin.accessToken}` } })).json();
    assert.equal(JSON.stringify(state).includes(aliceId), false, `the service still lists her: ${JSON.stringify(state)}`);
    // Told once, and the session is idle again: the channel can be tried anew.
    assert.deepEqual(await alice.evaluate(() => (window as any).__toasts.filter((t: string) => /could not be joined/.test(t))), [FAILED]);
    assert.equal(await alice.$('.voice-control.is-leave'), null);
  });
});
