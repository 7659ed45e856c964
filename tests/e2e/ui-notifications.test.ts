// The notification centre in Debian's Chromium against the real local
// service: Alice watches her bell while Bob mentions her and a stranger asks
// to be her friend; entries open what they point to and read marks stick.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from 'puppeteer-core';
import { launchBrowser, signInToApp, type LaunchedBrowser } from '../support/browser.ts';
import { api, loginUser, registerUser, startService, type RunningService, type SignedIn } from '../support/service.ts';

const BUILD = process.env.VESMORO_BUILD_DIR ?? '';
const WEB_ROOT = path.join(BUILD, 'client-dist');
const PORT = Number(new URL(process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5387').port);
const PASSWORD = 'vesmoro-demo';
const SHOTS = path.join(BUILD, 'screenshots');

const open: { service?: RunningService; browser?: LaunchedBrowser } = {};
after(async () => {
  await open.browser?.close();
  await open.service?.stop();
});

let service: RunningService;
let page: Page;
let alice: SignedIn;
let bob: SignedIn;
let serverId = '';
let alerts = '';
let general = '';

async function send(who: SignedIn, channelId: string, content: string): Promise<string> {
  const res = await api(service, 'POST', `/channels/${channelId}/messages`, { content, attachments: [] }, who.accessToken);
  assert.equal(res.status, 200, JSON.stringify(res.body));
  return res.body.id;
}

const unreadAtService = async () => (await api(service, 'GET', '/notifications/unread-count', undefined, alice.accessToken)).body.unreadCount;

/** Waits until the bell's badge shows `text` (null: no badge). */
async function badgeIs(text: string | null): Promise<void> {
  await page.waitForFunction(
    (want) => {
      if (!document.querySelector('.notification-launcher')) return false;
      return (document.querySelector('.notification-launcher-badge')?.textContent ?? null) === want;
    },
    { timeout: 10000 },
    text,
  );
}

async function openCenter(): Promise<void> {
  await page.click('.notification-launcher');
  await page.waitForSelector('.notification-center');
}

/** Clicks the centre's entry whose text includes `text`. */
async function clickEntry(text: string): Promise<void> {
  await page.waitForFunction((t) => [...document.querySelectorAll('.notification-entry')].some((e) => e.textContent?.includes(t)), {}, text);
  await page.evaluate((t) => {
    [...document.querySelectorAll<HTMLElement>('.notification-entry')].find((e) => e.textContent?.includes(t))?.click();
  }, text);
  await page.waitForFunction(() => !document.querySelector('.notification-center'));
}

before(async () => {
  service = open.service = await startService({ port: PORT, demoData: true, webRoot: WEB_ROOT });
  [alice, bob] = await Promise.all(['alice', 'bob'].map((n) => loginUser(service, n, PASSWORD)));
  // The demo's own notifications are read first, so every count below is this test's.
  await api(service, 'POST', '/notifications/read', { markAll: true }, alice.accessToken);
  serverId = (await api(service, 'GET', '/servers', undefined, alice.accessToken)).body[0].id;
  const channels = (await api(service, 'GET', `/servers/${serverId}/channels`, undefined, alice.accessToken)).body;
  general = channels.find((c: any) => c.name === 'general').id;
  const created = await api(service, 'POST', `/servers/${serverId}/channels`, { name: 'alerts', type: 'text', topic: null, categoryId: null }, alice.accessToken);
  alerts = created.body.id;
  for (let i = 0; i < 8; i++) await send(bob, alerts, `earlier alert ${i}`);

  open.browser = await launchBrowser();
  page = await (await open.browser.browser.createBrowserContext()).newPage();
  page.on('pageerror', (e) => console.error('[page alice]', e.message));
  await signInToApp(page, `http://127.0.0.1:${PORT}`, 'alice', PASSWORD);
  await page.waitForSelector(`.is-chat-panel[data-channel-id="${general}"]`, { timeout: 15000 });
});

test('a mention raises the badge live, lists in the centre and opens its channel at the message', async () => {
  await badgeIs(null);
  const mention = await send(bob, alerts, `<@${alice.user.id}> the deploy is done`);
  for (let i = 0; i < 3; i++) await send(bob, alerts, `later alert ${i}`);
  await badgeIs('1');
  await mkdir(SHOTS, { recursive: true });
  await page.screenshot({ path: path.join(SHOTS, 'notification-bell.png'), clip: { x: 0, y: 0, width: 320, height: 300 } });

  await openCenter();
  const entry = await page.$eval('.notification-entry.is-unread', (e) => ({
    kind: e.querySelector('.notification-entry-kind')?.textContent,
    headline: e.querySelector('.notification-entry-headline')?.textContent,
    preview: e.querySelector('.notification-entry-preview')?.textContent,
    context: e.querySelector('.notification-entry-context')?.textContent,
  }));
  assert.equal(entry.kind, 'Mention');
  assert.match(entry.headline ?? '', /^Bob mentioned you/);
  assert.match(entry.preview ?? '', /the deploy is done/);
  assert.match(entry.context ?? '', / • #alerts$/);
  assert.equal(await page.$eval('.notification-center-chip', (e) => e.textContent), '1 unread');
  await page.screenshot({ path: path.join(SHOTS, 'notification-centre.png') });

  await clickEntry('the deploy is done');
  await page.waitForSelector(`.is-chat-panel[data-channel-id="${alerts}"]`);
  await page.waitForSelector(`.message-row.is-highlighted[data-message-id="${mention}"]`);
  await badgeIs(null);
  for (let tries = 0; (await unreadAtService()) !== 0; tries++) {
    assert.ok(tries < 50, 'the service was told the mention was read');
    await new Promise((r) => setTimeout(r, 100));
  }
});

test('a friend request lists in the centre and opens the friends view', async () => {
  const stranger = await registerUser(service, 'asker');
  const asked = await api(service, 'POST', '/friends/requests', { targetUserId: alice.user.id }, stranger.accessToken);
  assert.equal(asked.status, 200, JSON.stringify(asked.body));
  await badgeIs('1');
  await openCenter();
  await clickEntry('sent you a friend request');
  await page.waitForSelector('.server-dock-button.is-home.is-active');
  await badgeIs(null);
});

test('mark all read clears the badge and survives a reload', async () => {
  await send(bob, alerts, `<@${alice.user.id}> one more thing`);
  await send(bob, general, `<@${alice.user.id}> and another`);
  await badgeIs('2');
  await openCenter();
  await page.waitForFunction(() => document.querySelector('.notification-center-chip')?.textContent === '2 unread');
  await page.evaluate(() => {
    [...document.querySelectorAll<HTMLButtonElement>('.notification-center button')].find((b) => b.textContent === 'Mark as read')?.click();
  });
  await page.waitForFunction(() => !document.querySelector('.notification-center-chip') && !document.querySelector('.notification-entry.is-unread'));
  await badgeIs(null);
  await page.keyboard.press('Escape');

  await page.reload({ waitUntil: 'networkidle0' });
  await page.waitForSelector('.workspace-page', { timeout: 20000 });
  await openCenter();
  // The list came back from the service, every entry read.
  await page.waitForFunction(() => document.querySelectorAll('.notification-entry').length >= 4);
  assert.equal(await page.$$eval('.notification-entry.is-unread', (e) => e.length), 0);
  await badgeIs(null);
  assert.equal(await unreadAtService(), 0);
});
