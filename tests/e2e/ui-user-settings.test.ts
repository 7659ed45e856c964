// The profile card and the user settings dialog in Debian's Chromium against
// the real local service (which also serves the built client): Alice changes
// her profile, presence and look, Bob watches from a browser context of his own.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import type { BrowserContext, Page } from 'puppeteer-core';
import { launchBrowser, signInToApp, type LaunchedBrowser } from '../support/browser.ts';
import { api, loginUser, startService, type RunningService } from '../support/service.ts';

const BUILD = process.env.VESMORO_BUILD_DIR ?? '';
const WEB_ROOT = path.join(BUILD, 'client-dist');
const PORT = Number(new URL(process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5080').port);
const PASSWORD = 'vesmoro-demo';

const open: { service?: RunningService; browser?: LaunchedBrowser; dir?: string } = {};
let alice: Page;
let bob: Page;
let aliceName = 'Alice';

after(async () => {
  await open.browser?.close();
  await open.service?.stop();
  if (open.dir) await rm(open.dir, { recursive: true, force: true });
});

/** A 2×2 opaque PNG, small enough to build by hand. */
function tinyPng(): Buffer {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf: Buffer) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff]! ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(2, 0);
  header.writeUInt32BE(2, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // RGB
  const row = Buffer.from([0, 200, 40, 40, 40, 120, 220]);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat([row, row]))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

async function signIn(context: BrowserContext, identifier: string): Promise<Page> {
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('[page]', e.message));
  await page.setViewport({ width: 1440, height: 900 });
  await signInToApp(page, `http://127.0.0.1:${PORT}`, identifier, PASSWORD, { keepStored: true });
  await page.waitForSelector('.profile-card', { timeout: 20000 });
  return page;
}

async function clickText(page: Page, selector: string, text: string): Promise<void> {
  await page.waitForFunction(
    (sel, t) => [...document.querySelectorAll<HTMLElement>(sel)].some((e) => (e.textContent ?? '').trim() === t && !(e as HTMLButtonElement).disabled),
    { timeout: 20000 },
    selector,
    text,
  );
  await page.evaluate(
    (sel, t) => [...document.querySelectorAll<HTMLElement>(sel)].find((e) => (e.textContent ?? '').trim() === t)!.click(),
    selector,
    text,
  );
}

async function waitForToast(page: Page, text: string): Promise<void> {
  await page.waitForFunction((t) => (document.body.textContent ?? '').includes(t), { timeout: 20000 }, text);
}

/** A row of the right column that names the person and shows `mark` (a text or a presence class). */
async function waitForMember(page: Page, name: string, mark: { text?: string; className?: string } = {}): Promise<void> {
  await page.waitForFunction(
    (n, m) =>
      [...document.querySelectorAll<HTMLElement>('.workspace-right li, .workspace-right [role="listitem"], .workspace-right button')].some(
        (row) =>
          (row.textContent ?? '').includes(n) &&
          (m.text === undefined || (row.textContent ?? '').includes(m.text) || (m.className !== undefined && row.querySelector(`.${m.className}`) !== null)),
      ),
    { timeout: 20000 },
    name,
    mark,
  );
}

async function openSettings(page: Page, from: '.profile-names' | 'Ayarlar'): Promise<void> {
  if (from === 'Ayarlar') await clickText(page, '.profile-card button', 'Ayarlar');
  else await page.click(from);
  await page.waitForSelector('.settings-modal-shell');
}

async function closeSettings(page: Page): Promise<void> {
  await page.click('.user-settings-close');
  await page.waitForFunction(() => document.querySelector('.user-settings-shell') === null);
}

describe('profile card and user settings in the browser', { concurrency: false }, () => {
  before(async () => {
    open.service = await startService({ port: PORT, demoData: true, webRoot: WEB_ROOT });
    open.browser = await launchBrowser();
    open.dir = await mkdtemp(path.join(tmpdir(), 'vesmoro-user-settings-'));
    alice = await signIn(await open.browser.browser.createBrowserContext(), 'alice');
    bob = await signIn(await open.browser.browser.createBrowserContext(), 'bob');
    await waitForMember(bob, aliceName);
  });

  test('a new display name reaches another user live; an uploaded avatar shows in the card', async () => {
    await openSettings(alice, '.profile-names');
    assert.equal(await alice.$eval('.user-settings-section', (e) => e.getAttribute('data-tab')), 'profile');
    await alice.$eval('input[name="displayName"]', (e) => ((e as HTMLInputElement).value = ''));
    // Blank names cannot be saved.
    await alice.type('input[name="displayName"]', '   ');
    assert.equal(await alice.$eval('form button[type="submit"]', (b) => (b as HTMLButtonElement).disabled), true);
    await alice.type('input[name="displayName"]', 'Alice Liddell ');
    await alice.type('textarea[name="aboutMe"]', 'Down the rabbit hole.');
    await clickText(alice, 'form button[type="submit"]', 'Save profile');
    await waitForToast(alice, 'Profile updated');
    aliceName = 'Alice Liddell';
    await alice.waitForFunction((n) => document.querySelector('.profile-names strong')?.textContent === n, {}, aliceName);
    await waitForMember(bob, aliceName);

    const file = path.join(open.dir!, 'avatar.png');
    await writeFile(file, tinyPng());
    const input = await alice.$('input[name="avatar"]');
    await input!.uploadFile(file);
    await waitForToast(alice, 'Avatar updated');
    const src = await alice.waitForSelector('.profile-card .profile-avatar img');
    const loaded = await src!.evaluate((img) => (img as HTMLImageElement).decode().then(() => (img as HTMLImageElement).naturalWidth));
    assert.equal(loaded, 2);
    assert.equal(await alice.$eval('.user-identity-avatar img', (img) => (img as HTMLImageElement).src !== ''), true);
    await closeSettings(alice);

    // The service kept both: a fresh sign-in sees the same profile.
    const again = await loginUser(open.service!, 'alice', PASSWORD);
    assert.equal(again.user.displayName, aliceName);
    assert.equal(again.user.aboutMe, 'Down the rabbit hole.');
    assert.ok(again.user.avatarUrl);
  });

  test('a presence chosen in the card reaches the other user', async () => {
    await alice.click('.profile-presence-button');
    await clickText(alice, '.presence-menu .context-menu-item', 'Meşgul');
    await alice.waitForFunction(() => document.querySelector('.profile-presence-button')?.textContent?.trim() === 'Meşgul');
    await waitForMember(bob, aliceName, { text: 'Do not disturb', className: 'is-dnd' });
  });

  test('Turkish and the midnight theme persist across a reload; the performance mode starts as full again', async () => {
    await openSettings(alice, 'Ayarlar');
    assert.equal(await alice.$eval('.user-settings-section', (e) => e.getAttribute('data-tab')), 'audio');
    await alice.select('select[name="localePreference"]', 'tr');
    await alice.waitForFunction(() => document.documentElement.lang.startsWith('tr'));
    await clickText(alice, '.user-settings-tab', 'Uygulama');
    await alice.click('.user-theme-swatch[data-theme-preview="gece"]');
    await alice.click('input[name="performanceMode"][value="performans"]');
    await alice.waitForFunction(() => document.documentElement.dataset.theme === 'gece' && document.documentElement.dataset.performance === 'performans');

    await alice.reload({ waitUntil: 'domcontentloaded' });
    await alice.waitForSelector('.profile-card', { timeout: 20000 });
    assert.equal(await alice.evaluate(() => document.documentElement.dataset.theme), 'gece');
    assert.match(await alice.evaluate(() => document.documentElement.lang), /^tr/);
    assert.equal(await alice.evaluate(() => document.documentElement.dataset.performance), 'tam');
    await openSettings(alice, '.profile-names');
    await clickText(alice, '.user-settings-tab', 'Uygulama');
    assert.equal(await alice.$eval('input[name="theme"]:checked', (e) => (e as HTMLInputElement).value), 'gece');
    assert.equal(await alice.$eval('input[name="performanceMode"]:checked', (e) => (e as HTMLInputElement).value), 'tam');
    await clickText(alice, '.user-settings-tab', 'Ses ve görüntü');
    await alice.select('select[name="localePreference"]', 'en');
    await alice.waitForFunction(() => document.documentElement.lang.startsWith('en'));
    await closeSettings(alice);
  });

  test('revoking another session refuses its refresh; signing out the others leaves only this device', async () => {
    const laptop = await loginUser(open.service!, 'alice', PASSWORD);
    const phone = await loginUser(open.service!, 'alice', PASSWORD);
    await openSettings(alice, '.profile-names');
    await clickText(alice, '.user-settings-tab', 'Security');
    await alice.waitForFunction(() => document.querySelectorAll('.user-settings-list .user-settings-row').length >= 3);
    assert.equal(await alice.$$eval('.user-settings-row.is-current', (rows) => rows.map((r) => r.textContent?.includes('this device'))).then((v) => v.join()), 'true');

    const before = (await alice.$$('.user-settings-row')).length;
    // Revoke the first other session shown, then check which of the two it was.
    await clickText(alice, '.user-settings-row button', 'Revoke');
    await waitForToast(alice, 'Session revoked.');
    await alice.waitForFunction((n) => document.querySelectorAll('.user-settings-row').length === n - 1, {}, before);
    const refreshed = await Promise.all([laptop, phone].map((s) => api(open.service!, 'POST', '/auth/refresh', { token: s.refreshToken })));
    assert.deepEqual(refreshed.map((r) => r.status).sort(), [200, 401]);
    const survivor = refreshed.find((r) => r.status === 200)!.body.refreshToken as string;

    await clickText(alice, '.user-settings-card button', 'Sign out other devices');
    await waitForToast(alice, 'Other sessions revoked.');
    await alice.waitForFunction(() => document.querySelectorAll('.user-settings-row').length === 1);
    assert.equal((await api(open.service!, 'POST', '/auth/refresh', { token: survivor })).status, 401);
    assert.equal(await alice.$eval('.user-settings-card .modal-actions button', (b) => (b as HTMLButtonElement).disabled), true);
    await closeSettings(alice);
  });
});
