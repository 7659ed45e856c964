// The member list, member menu, moderation dialogs and popout in Debian's
// Chromium against the real local service: the owner (alice) and a member
// without rights (carol) in two browser contexts.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import type { Page } from 'puppeteer-core';
import { launchBrowser, signInToApp, type LaunchedBrowser } from '../support/browser.ts';
import type { HubConnection } from '@microsoft/signalr';
import { connectHub } from '../support/hub.ts';
import { api, loginUser, startService, type RunningService, type SignedIn } from '../support/service.ts';

const BUILD = process.env.VESMORO_BUILD_DIR ?? '';
const WEB_ROOT = path.join(BUILD, 'client-dist');
const PORT = Number(new URL(process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5381').port);
const PASSWORD = 'vesmoro-demo';

const open: { service?: RunningService; browser?: LaunchedBrowser } = {};
const hubs: HubConnection[] = [];
after(async () => {
  await Promise.all(hubs.map((h) => h.stop().catch(() => undefined)));
  await open.browser?.close();
  await open.service?.stop();
});

let service: RunningService;
let serverId = '';
const logins: Record<string, SignedIn> = {};
const ids: Record<string, string> = {};
let alice: Page;
let carol: Page;

async function signIn(identifier: string): Promise<Page> {
  const context = await open.browser!.browser.createBrowserContext();
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error(`[page ${identifier}]`, e.message));
  await signInToApp(page, `http://127.0.0.1:${PORT}`, identifier, PASSWORD);
  await page.waitForSelector('.member-list .member-card', { timeout: 20000 });
  return page;
}

const card = (who: string) => `.member-list .member-card[data-user-id="${ids[who]}"]`;

/** The group a member's row stands in: the title of its group. */
async function waitForGroup(page: Page, who: string, title: string): Promise<void> {
  await page.waitForFunction(
    (sel, want) => {
      const row = document.querySelector(sel);
      if (!row) return false;
      const at = row.closest('.member-group')?.querySelector('.member-group-title');
      return at?.textContent?.split(' — ')[0] === want;
    },
    { timeout: 15000 },
    card(who),
    title,
  );
}

/** The texts of the member menu opened by a right-click on `selector`. */
async function openMenu(page: Page, selector: string): Promise<string[]> {
  await page.waitForSelector(selector);
  await page.click(selector, { button: 'right' });
  await page.waitForSelector('.member-context-menu');
  return page.$$eval('.member-context-menu [role^="menuitem"]', (items) => items.map((i) => i.textContent?.trim() ?? ''));
}

async function chooseInMenu(page: Page, label: string): Promise<void> {
  await page.evaluate((text) => {
    const item = [...document.querySelectorAll<HTMLElement>('.member-menu [role^="menuitem"]')].find((i) => i.textContent?.trim() === text);
    if (!item) throw new Error(`no menu item ${text}`);
    item.click();
  }, label);
}

async function waitForToast(page: Page, text: string): Promise<void> {
  await page.waitForFunction((t) => [...document.querySelectorAll('.toast-message')].some((e) => e.textContent === t), { timeout: 15000 }, text);
}

const composerPlaceholder = (page: Page) => page.$eval('.composer textarea', (e) => (e as HTMLTextAreaElement).placeholder);

describe('member list and member actions', { concurrency: false }, () => {
  before(async () => {
    service = open.service = await startService({ port: PORT, demoData: true, webRoot: WEB_ROOT });
    for (const name of ['alice', 'bob', 'carol']) {
      logins[name] = await loginUser(service, name, PASSWORD);
      ids[name] = logins[name]!.user.id;
    }
    serverId = (await api(service, 'GET', '/servers', undefined, logins.alice!.accessToken)).body[0].id;
    open.browser = await launchBrowser();
    alice = await signIn('alice');
  });

  test('members move live between the Offline group and their online group as they sign in and out', async () => {
    await waitForGroup(alice, 'carol', 'Offline');
    await waitForGroup(alice, 'bob', 'Offline');
    const titles = await alice.$$eval('.member-group-title', (hs) => hs.map((h) => h.textContent));
    assert.ok(titles.every((t) => / — \d+$/.test(t ?? '')), `one page only, so every title has its size: ${titles}`);
    carol = await signIn('carol');
    await waitForGroup(alice, 'carol', 'Online');
    assert.equal(await alice.$eval(card('carol'), (e) => e.classList.contains('is-offline')), false);
    // Bob signs in and out as the app does it, without a page: hub connection, then his chosen status.
    // Online he stands under his separately shown role, offline never.
    const bob = await connectHub(service.origin, logins.bob!.accessToken, hubs);
    await api(service, 'PATCH', '/users/me', { status: 'online' }, logins.bob!.accessToken);
    await waitForGroup(alice, 'bob', 'Moderators');
    await bob.stop();
    await waitForGroup(alice, 'bob', 'Offline');
    assert.equal(await alice.$eval(`${card('bob')} .member-card-status`, (e) => e.textContent), 'Offline');
  });

  test('a member without rights sees no moderation entries', async () => {
    const items = await openMenu(carol, card('alice'));
    assert.ok(items.includes('Send message') && items.includes('Block'), items.join(', '));
    for (const entry of ['Apply timeout', 'Mute on server', 'Ban on server', 'Remove from server', 'Manage roles›']) {
      assert.ok(!items.includes(entry), `${entry} is not offered: ${items.join(', ')}`);
    }
    await carol.keyboard.press('Escape');
    await carol.waitForSelector('.member-menu', { hidden: true });
  });

  test('the owner times carol out, her composer shows it, and clearing it opens the composer again', async () => {
    const items = await openMenu(alice, card('carol'));
    assert.deepEqual(
      items.filter((i) => ['Apply timeout', 'Mute on server', 'Ban on server', 'Remove from server'].includes(i)),
      ['Apply timeout', 'Mute on server', 'Ban on server', 'Remove from server'],
    );
    await chooseInMenu(alice, 'Apply timeout');
    await alice.waitForSelector('.moderation-dialog [role="radio"][aria-checked="true"]');
    assert.equal(await alice.$eval('.moderation-dialog [role="radio"][aria-checked="true"]', (e) => e.textContent), '1 hour');
    await alice.type('.moderation-dialog textarea[name="reason"]', '  cool down  ');
    await alice.click('.moderation-dialog button[type="submit"]');
    await waitForToast(alice, 'Timeout was applied to carol'.replace('carol', logins.carol!.user.displayName));
    await alice.waitForSelector('.moderation-dialog', { hidden: true });
    await carol.waitForFunction(() => document.querySelector<HTMLTextAreaElement>('.composer textarea')?.placeholder.startsWith('You are timed out until'), { timeout: 15000 });
    assert.equal(await carol.$eval('.composer textarea', (e) => (e as HTMLTextAreaElement).disabled), true);

    const again = await openMenu(alice, card('carol'));
    assert.ok(again.includes('Clear timeout') && !again.includes('Apply timeout'), again.join(', '));
    await chooseInMenu(alice, 'Clear timeout');
    await waitForToast(alice, `Timeout was cleared for ${logins.carol!.user.displayName}`);
    await carol.waitForFunction(() => !document.querySelector<HTMLTextAreaElement>('.composer textarea')?.disabled, { timeout: 15000 });
    assert.ok(!(await composerPlaceholder(carol)).startsWith('You are timed out'));
    const log = await api(service, 'GET', `/servers/${serverId}/moderation/logs`, undefined, logins.alice!.accessToken);
    const reasons = (log.body.items ?? log.body).filter((e: any) => e.actionType === 'timeout').map((e: any) => e.reason);
    assert.deepEqual(reasons, ['cool down'], 'the reason is sent trimmed');
  });

  test('the popout shows roles, and a note saved from it persists across a reload', async () => {
    await alice.click(card('bob'));
    await alice.waitForSelector(`.member-popout[data-user-id="${ids.bob}"]`);
    const chips = await alice.$$eval('.member-popout .member-role-chip', (cs) => cs.map((c) => c.textContent));
    assert.deepEqual(chips, ['Moderators']);
    await alice.waitForSelector('.member-popout textarea:not([disabled])');
    await alice.type('.member-popout textarea', 'Runs the Friday quiz ');
    await alice.keyboard.press('Escape');
    await alice.waitForSelector('.member-popout', { hidden: true });
    const stored = await api(service, 'GET', `/users/${ids.bob}/note`, undefined, logins.alice!.accessToken);
    assert.equal(stored.body.content, 'Runs the Friday quiz');

    await alice.reload({ waitUntil: 'networkidle0' });
    await alice.waitForSelector(card('bob'), { timeout: 20000 });
    await alice.click(card('bob'));
    await alice.waitForFunction(() => document.querySelector<HTMLTextAreaElement>('.member-popout textarea')?.value === 'Runs the Friday quiz', { timeout: 10000 });
    assert.equal(await alice.$eval('.member-popout .member-note-counter', (e) => e.textContent), '20/512');
    await alice.keyboard.press('Escape');
    await alice.waitForSelector('.member-popout', { hidden: true });
  });

  test("a message's author opens the same popout and member menu", async () => {
    const channels = await api(service, 'GET', `/servers/${serverId}/channels`, undefined, logins.alice!.accessToken);
    const general = channels.body.find((c: any) => c.type === 'text');
    const sent = await api(service, 'POST', `/channels/${general.id}/messages`, { content: 'carol was here', attachments: [] }, logins.carol!.accessToken);
    assert.equal(sent.status, 200, JSON.stringify(sent.body));
    const row = `.message-row[data-message-id="${sent.body.id}"]`;
    await alice.waitForSelector(`${row} .message-author`, { timeout: 15000 });
    await alice.click(`${row} .message-author`);
    await alice.waitForSelector(`.member-popout[data-user-id="${ids.carol}"]`);
    await alice.keyboard.press('Escape');
    await alice.waitForSelector('.member-popout', { hidden: true });
    const items = await openMenu(alice, `${row} .message-author`);
    assert.equal(await alice.$eval('.member-menu-body', (e) => (e as HTMLElement).dataset.userId), ids.carol);
    assert.ok(items.includes('Apply timeout') && items.includes('Ban on server'), items.join(', '));
    await alice.keyboard.press('Escape');
    await alice.waitForSelector('.member-menu', { hidden: true });
  });

  test('a ban removes carol from the server live and shows in the service', async () => {
    await openMenu(alice, card('carol'));
    await chooseInMenu(alice, 'Ban on server');
    await alice.waitForSelector('.moderation-dialog textarea[name="reason"]');
    await alice.type('.moderation-dialog textarea[name="reason"]', 'spam');
    await alice.click('.moderation-dialog button[type="submit"]');
    await waitForToast(alice, `${logins.carol!.user.displayName} was banned from the server`);
    await alice.waitForSelector(card('carol'), { hidden: true, timeout: 15000 });
    await carol.waitForFunction((name) => ![...document.querySelectorAll('.server-dock-button')].some((b) => b.getAttribute('aria-label') === name), { timeout: 15000 }, 'Vesmoro Lounge');
    const bans = await api(service, 'GET', `/servers/${serverId}/bans`, undefined, logins.alice!.accessToken);
    const ban = (bans.body.items ?? bans.body).find((b: any) => b.userId === ids.carol);
    assert.ok(ban, JSON.stringify(bans.body));
    assert.equal(ban.reason, 'spam');
    assert.equal(ban.isActive, true);
  });
});
