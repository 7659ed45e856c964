// The client in Debian's Chromium against the real local service, which also
// serves the built client (--web-root) on the port the test build points at.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import type { Browser, Page } from 'puppeteer-core';
import { launchBrowser, type LaunchedBrowser } from '../support/browser.ts';
import { api, loginUser, startService, type RunningService } from '../support/service.ts';

const BUILD = process.env.VESMORO_BUILD_DIR ?? '';
const WEB_ROOT = path.join(BUILD, 'client-dist');
const SHOTS = path.join(BUILD, 'screenshots');
// The built client talks to the origin it was built for, so the service takes that port.
const PORT = Number(new URL(process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5080').port);
const DEMO_PASSWORD = 'vesmoro-demo';

const open: { service?: RunningService; browser?: LaunchedBrowser } = {};
after(async () => {
  await open.browser?.close();
  await open.service?.stop();
});

/** A fresh service (own data folder) and browser for one test. */
async function fresh(demoData: boolean): Promise<{ service: RunningService; browser: Browser }> {
  await open.browser?.close();
  await open.service?.stop();
  open.service = await startService({ port: PORT, demoData, webRoot: WEB_ROOT });
  open.browser = await launchBrowser();
  return { service: open.service, browser: open.browser.browser };
}

async function newPage(browser: Browser, settings: { theme?: string; locale?: string } = {}): Promise<Page> {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.error('[page]', e.message));
  await page.evaluateOnNewDocument((s) => {
    if (!localStorage.getItem('vesmoro-settings'))
      localStorage.setItem('vesmoro-settings', JSON.stringify({ version: 1, state: { theme: s.theme ?? 'amber', localePreference: s.locale ?? 'en' } }));
  }, settings);
  await page.goto(`http://127.0.0.1:${PORT}/index.html`, { waitUntil: 'networkidle0' });
  return page;
}

async function signIn(page: Page, identifier: string, password: string): Promise<void> {
  await page.waitForSelector('input[name="identifier"]');
  await page.type('input[name="identifier"]', identifier);
  await page.type('input[name="password"]', password);
  await page.click('button[type="submit"]');
  await page.waitForSelector('.workspace-page', { timeout: 20000 });
}

const texts = (page: Page, selector: string) => page.$$eval(selector, (els) => els.map((e) => (e.textContent ?? '').trim()));
const channelNames = (page: Page) => texts(page, '.channel-tree .channel-item .channel-item-name');

async function waitForText(page: Page, selector: string, text: string, timeout = 15000): Promise<void> {
  await page.waitForFunction(
    (sel, t) => [...document.querySelectorAll(sel)].some((e) => (e.textContent ?? '').trim() === t),
    { timeout },
    selector,
    text,
  );
}

async function shoot(page: Page, name: string): Promise<void> {
  await mkdir(SHOTS, { recursive: true });
  await new Promise((r) => setTimeout(r, 400));
  await page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
}

describe('app shell in the browser', { concurrency: false }, () => {
  test('a new account registers and lands in the empty workspace', async () => {
    const { browser } = await fresh(false);
    const page = await newPage(browser);
    await page.waitForSelector('.auth-card');
    await page.click('.auth-switch .link-button');
    await page.waitForSelector('.auth-legal-row input[type="checkbox"]');
    await page.type('input[name="username"]', 'Ada.Byron');
    assert.equal(await page.$eval('input[name="username"]', (e) => (e as HTMLInputElement).value), 'ada.byron');
    await page.type('input[name="email"]', 'ada@example.test');
    await page.type('input[name="password"]', 'long enough pass');
    await page.click('button[type="submit"]');
    await waitForText(page, '.field-error', 'You must accept every current agreement to complete registration.');
    for (const box of await page.$$('.auth-legal-row input[type="checkbox"]')) await box.click();
    await page.click('button[type="submit"]');
    await page.waitForSelector('.empty-shell', { timeout: 20000 });
    assert.ok(await page.$('.workspace-side-column .channel-panel'));
    assert.ok(await page.$('.member-placeholder'));
    assert.deepEqual(await texts(page, '.server-dock-list .server-dock-button'), []);
  });

  test('a demo user opens a server and a text channel; a channel made elsewhere appears live', async () => {
    const { service, browser } = await fresh(true);
    const page = await newPage(browser);
    await signIn(page, 'bob', DEMO_PASSWORD);
    await page.waitForSelector('.server-dock-list .server-dock-button.is-active');
    await waitForText(page, '.channel-item-name', 'random');
    await page.waitForFunction(() => document.querySelector('.floating-banner') === null, { timeout: 15000 });
    await page.evaluate(() => {
      const row = [...document.querySelectorAll<HTMLElement>('.channel-item')].find((e) => e.textContent?.includes('random'));
      row?.click();
    });
    await waitForText(page, '.center-header h1', 'random');
    assert.match((await texts(page, '.channel-item.is-active .channel-item-name'))[0] ?? '', /random/);
    // The right column lists the server's people; narrower windows give its room to the centre.
    await waitForText(page, '.member-list .member-card-label', 'Alice');
    const rightShown = async (width: number) => {
      await page.setViewport({ width, height: 800 });
      return page.$eval('.workspace-right', (e) => getComputedStyle(e).display !== 'none');
    };
    assert.deepEqual([await rightShown(1440), await rightShown(1300), await rightShown(1100), await rightShown(900)], [true, true, false, false]);
    assert.equal(await page.$eval('.workspace-rail', (e) => Math.round(e.getBoundingClientRect().width)), 68);

    // The server's owner, in a session of her own, adds a channel over REST.
    const alice = await loginUser(service, 'alice', DEMO_PASSWORD);
    const servers = await api(service, 'GET', '/servers', undefined, alice.accessToken);
    const created = await api(service, 'POST', `/servers/${servers.body[0].id}/channels`, { name: 'live-made', type: 'text', topic: null, categoryId: null }, alice.accessToken);
    assert.ok(created.status === 200 || created.status === 201, `channel create answered ${created.status}`);
    await waitForText(page, '.channel-item-name', 'live-made');
  });

  test('a dragged channel keeps its new place after a reload', async () => {
    const { browser } = await fresh(true);
    const page = await newPage(browser);
    await signIn(page, 'alice', DEMO_PASSWORD);
    await waitForText(page, '.channel-item-name', 'announcements');
    const before = await channelNames(page);
    // The top level ends with the uncategorised "announcements"; drag it to the very first slot.
    const row = await page.evaluateHandle(() => [...document.querySelectorAll('.channel-item')].find((e) => e.textContent?.includes('announcements')));
    const from = await (row as any).boundingBox();
    const slot = await page.$('.channel-tree > .channel-drop-slot');
    const to = (await slot!.boundingBox())!;
    await page.mouse.move(from.x + 20, from.y + from.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) await page.mouse.move(from.x + 20, from.y + from.height / 2 + ((to.y + 2 - from.y - from.height / 2) * i) / 10);
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelector('.channel-tree')?.firstElementChild?.nextElementSibling?.textContent?.includes('announcements'), { timeout: 10000 });
    await page.waitForFunction(() => !document.querySelector('.channel-tree.is-reordering'));
    const moved = await channelNames(page);
    assert.equal(moved[0], 'announcements');
    assert.notDeepEqual(moved, before);
    await page.reload({ waitUntil: 'networkidle0' });
    await waitForText(page, '.channel-item-name', 'announcements');
    assert.deepEqual(await channelNames(page), moved);
  });

  test('the quick switcher ranks exact above prefix above substring', async () => {
    const { service, browser } = await fresh(true);
    const alice = await loginUser(service, 'alice', DEMO_PASSWORD);
    const servers = await api(service, 'GET', '/servers', undefined, alice.accessToken);
    for (const name of ['xxdev', 'devops', 'dev'])
      await api(service, 'POST', `/servers/${servers.body[0].id}/channels`, { name, type: 'text', topic: null, categoryId: null }, alice.accessToken);
    const page = await newPage(browser);
    await signIn(page, 'alice', DEMO_PASSWORD);
    await waitForText(page, '.channel-item-name', 'dev');
    await page.keyboard.down('Control');
    await page.keyboard.press('k');
    await page.keyboard.up('Control');
    await page.waitForSelector('.quick-switcher-input');
    await page.type('.quick-switcher-input', 'dev');
    await page.waitForFunction(() => document.querySelectorAll('.quick-switcher-row').length === 3);
    assert.deepEqual(await texts(page, '.quick-switcher-row .quick-switcher-name'), ['dev', 'devops', 'xxdev']);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await waitForText(page, '.center-header h1', 'devops');
  });

  test('a stopped service shows "Connection lost" and Reconnect brings the session back', async () => {
    const { service, browser } = await fresh(true);
    const page = await newPage(browser);
    await signIn(page, 'alice', DEMO_PASSWORD);
    await page.waitForFunction(() => document.querySelector('.floating-banner') === null, { timeout: 15000 });
    await service.kill();
    await waitForText(page, '.floating-banner-title', 'Connection lost', 40000);
    await page.waitForFunction(() => {
      const b = document.querySelector<HTMLButtonElement>('.floating-banner .button');
      return b !== null && !b.disabled && b.textContent === 'Reconnect';
    }, { timeout: 40000 });
    await service.restart();
    await page.click('.floating-banner .button');
    await page.waitForFunction(() => document.querySelector('.floating-banner') === null, { timeout: 20000 });
    assert.ok(await page.$('.workspace-page'));
  });

  test('voice occupants come from the server voice state and follow joins and leaves live', async () => {
    const { service, browser } = await fresh(true);
    const bob = await loginUser(service, 'bob', DEMO_PASSWORD);
    const servers = await api(service, 'GET', '/servers', undefined, bob.accessToken);
    const channels = await api(service, 'GET', `/servers/${servers.body[0].id}/channels`, undefined, bob.accessToken);
    const [first, second] = channels.body.filter((c: { type: string }) => c.type === 'voice');
    const joined = await api(service, 'POST', `/channels/${first.id}/voice/join`, {}, bob.accessToken);
    assert.equal(joined.status, 200, `voice join answered ${joined.status} ${JSON.stringify(joined.body)}`);

    const page = await newPage(browser);
    await signIn(page, 'alice', DEMO_PASSWORD);
    const occupants = (channelId: string) => texts(page, `.voice-mini-user[data-channel-id="${channelId}"] .voice-mini-name`);
    // Present before the page loaded: the server's voice state.
    await page.waitForSelector(`.voice-mini-user[data-channel-id="${first.id}"]`, { timeout: 15000 });
    assert.deepEqual(await occupants(first.id), ['Bob']);
    assert.equal(await page.$eval(`[data-channel-id="${first.id}"] .channel-badge.is-count`, (e) => e.textContent), '1');
    await page.waitForFunction(() => document.querySelector('.floating-banner') === null, { timeout: 15000 });

    // Live: a switch to the other channel moves him there, a leave empties it.
    await api(service, 'POST', `/channels/${first.id}/voice/leave`, {}, bob.accessToken);
    await api(service, 'POST', `/channels/${second.id}/voice/join`, {}, bob.accessToken);
    await page.waitForFunction((id) => document.querySelector(`.voice-mini-user[data-channel-id="${id}"]`) !== null, { timeout: 15000 }, second.id);
    assert.deepEqual(await occupants(first.id), []);
    await api(service, 'POST', `/channels/${second.id}/voice/leave`, {}, bob.accessToken);
    await page.waitForFunction(() => document.querySelector('.voice-mini-user') === null, { timeout: 15000 });
  });

  test('screenshots of the login screen and the workspace in amber and gece, English and Turkish', async () => {
    const { browser } = await fresh(true);
    for (const theme of ['amber', 'gece'])
      for (const locale of ['en', 'tr']) {
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        await page.setViewport({ width: 1440, height: 900 });
        await page.evaluateOnNewDocument((s) => {
          localStorage.setItem('vesmoro-settings', JSON.stringify({ version: 1, state: { theme: s.theme, localePreference: s.locale } }));
        }, { theme, locale });
        await page.goto(`http://127.0.0.1:${PORT}/index.html`, { waitUntil: 'networkidle0' });
        await page.waitForSelector('.auth-card');
        assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme);
        await shoot(page, `login-${theme}-${locale}`);
        await signIn(page, 'alice', DEMO_PASSWORD);
        await waitForText(page, '.channel-item-name', 'general');
        await page.waitForFunction(() => document.querySelector('.floating-banner') === null, { timeout: 15000 });
        await shoot(page, `workspace-${theme}-${locale}`);
        await context.close();
      }
  });
});
