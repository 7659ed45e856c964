// Conversations and friends in Debian's Chromium against the real local
// service: Alice and Bob, each in a browser context of their own, become
// friends through the user search, write to each other, share a group with
// Carol, open a server invite card, and Bob's block stops Alice's messages.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import type { BrowserContext, Page } from 'puppeteer-core';
import { launchBrowser, signInToApp, type LaunchedBrowser } from '../support/browser.ts';
import { api, registerUser, startService, type RunningService, type SignedIn } from '../support/service.ts';

const BUILD = process.env.VESMORO_BUILD_DIR ?? '';
const WEB_ROOT = path.join(BUILD, 'client-dist');
const SHOTS = path.join(BUILD, 'screenshots');
const PORT = Number(new URL(process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5386').port);

const open: { service?: RunningService; browser?: LaunchedBrowser } = {};
after(async () => {
  await open.browser?.close();
  await open.service?.stop();
});

let service: RunningService;
let alice: SignedIn;
let bob: SignedIn;
let carol: SignedIn;
let serverId = '';
let alicePage: Page;
let bobPage: Page;

async function ok(who: SignedIn, method: string, apiPath: string, body?: unknown): Promise<any> {
  const res = await api(service, method, apiPath, body, who.accessToken);
  assert.ok(res.status >= 200 && res.status < 300, `${method} ${apiPath}: ${res.status} ${JSON.stringify(res.body)}`);
  return res.body;
}

async function signIn(context: BrowserContext, who: SignedIn, theme: string): Promise<Page> {
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error(`[page ${who.user.username}]`, e.message));
  await page.setViewport({ width: 1440, height: 900 });
  await signInToApp(page, `http://127.0.0.1:${PORT}`, who.user.username, who.password, { theme });
  return page;
}

/** Clicks the enabled button under `scope` whose text is `label`, waiting for it to appear. */
async function press(page: Page, scope: string, label: string): Promise<void> {
  const handle = await page.waitForFunction(
    (s, l) =>
      [...document.querySelectorAll<HTMLButtonElement>(`${s} button`)].find((b) => b.textContent?.trim() === l && !b.disabled) ?? false,
    { timeout: 15000 },
    scope,
    label,
  );
  await (handle as any).click();
}

async function waitText(page: Page, selector: string, text: string, timeout = 15000): Promise<void> {
  await page.waitForFunction(
    (s, t) => [...document.querySelectorAll(s)].some((e) => e.textContent?.includes(t)),
    { timeout },
    selector,
    text,
  );
}

async function shoot(page: Page, name: string): Promise<void> {
  await mkdir(SHOTS, { recursive: true });
  await page.screenshot({ path: path.join(SHOTS, `conversations-${name}.png`) });
}

async function toast(page: Page, text: string): Promise<void> {
  await waitText(page, '.toast-card', text);
}

async function goHome(page: Page): Promise<void> {
  await page.click('.server-dock-button.is-home');
  await page.waitForSelector('.friends-requests-panel');
}

async function write(page: Page, text: string): Promise<void> {
  await page.waitForSelector('.friends-chat-panel .composer textarea:not([disabled])');
  await page.type('.friends-chat-panel .composer textarea', text);
  await page.keyboard.press('Enter');
}

const inboxItem = (id: string) => `.conversation-inbox-sidebar .inbox-item[data-conversation-id="${id}"]`;

async function directId(): Promise<string> {
  const list = await ok(alice, 'GET', '/conversations');
  const direct = list.find((c: any) => c.type === 'direct' && c.members.some((m: any) => m.userId === bob.user.id));
  assert.ok(direct, 'the direct conversation exists');
  return direct.id;
}

describe('conversations and friends with two people', { concurrency: false }, () => {
  before(async () => {
    service = open.service = await startService({ port: PORT, webRoot: WEB_ROOT });
    alice = await registerUser(service, 'alice');
    bob = await registerUser(service, 'bob');
    carol = await registerUser(service, 'carol');
    // Carol is already Alice's friend, so a group can start with her.
    await ok(carol, 'POST', '/friends/requests', { targetUserId: alice.user.id });
    const incoming = (await ok(alice, 'GET', '/friends')).incomingRequests;
    await ok(alice, 'POST', `/friends/requests/${incoming[0].friendshipId}/accept`);
    serverId = (await ok(alice, 'POST', '/servers', { name: 'Harbor Crew' })).id;
    open.browser = await launchBrowser();
    alicePage = await signIn(await open.browser.browser.createBrowserContext(), alice, 'amber');
    // Bob sees the screens in a light theme, so pictures of both kinds are kept.
    bobPage = await signIn(await open.browser.browser.createBrowserContext(), bob, 'gunisigi');
  });

  test('Alice finds Bob by search and asks; Bob sees the request live, accepts, and both list each other online', async () => {
    await goHome(alicePage);
    await alicePage.type('.social-search-input', bob.user.username.slice(0, 5));
    await press(alicePage, `.user-search .social-row[data-user-id="${bob.user.id}"]`, 'Send request');
    await toast(alicePage, 'Friend request sent');
    await waitText(alicePage, `.outgoing-requests .social-row[data-user-id="${bob.user.id}"]`, 'Pending');

    await goHome(bobPage);
    await press(bobPage, `.incoming-requests .social-row[data-user-id="${alice.user.id}"]`, 'Accept');
    await toast(bobPage, 'Friend request accepted');
    // Accepting opens the first message to the new friend.
    await waitText(bobPage, '.friends-chat-toolbar', `New direct message with @${alice.user.username}`);

    await waitText(alicePage, `.friends-list [data-user-id="${bob.user.id}"]`, 'Online');
    await waitText(bobPage, `.friends-list [data-user-id="${alice.user.id}"]`, 'Online');
    assert.equal(await alicePage.$(`.outgoing-requests`), null, 'no request left pending');
  });

  test('the first message creates the direct conversation; Bob sees it live and answers', async () => {
    await alicePage.click(`.friends-list [data-user-id="${bob.user.id}"] button`);
    await waitText(alicePage, '.friends-chat-panel .composer', '');
    await alicePage.waitForSelector(`.friends-chat-panel textarea[placeholder="Start a chat with @${bob.user.username}"]`);
    await write(alicePage, 'hello bob, first line');
    await waitText(alicePage, '.friend-message-row.is-self', 'hello bob, first line');
    const id = await directId();
    await alicePage.waitForSelector(`${inboxItem(id)}.is-active`);

    // Bob was looking at Alice as a new contact: the conversation takes over his view.
    await waitText(bobPage, `.friends-chat-panel[data-conversation-id="${id}"] .friend-message-row:not(.is-self)`, 'hello bob, first line');
    await write(bobPage, 'hi alice');
    await waitText(alicePage, '.friend-message-row:not(.is-self)', 'hi alice');
    await waitText(alicePage, inboxItem(id), `${bob.user.username}: hi alice`);
  });

  test('a group with Carol is created, renamed and Bob added; his inbox marks it and a later direct message unread', async () => {
    await press(alicePage, '.friends-requests-panel', 'Create group');
    await alicePage.waitForSelector('.group-picker-dialog');
    const confirm = '.group-picker-dialog button[type="submit"]';
    assert.equal(await alicePage.$eval(confirm, (b) => (b as HTMLButtonElement).disabled), true, 'nobody chosen yet');
    await alicePage.click(`.group-picker-dialog input[aria-label="${carol.user.displayName}"]`);
    await alicePage.click(confirm);
    await toast(alicePage, 'Group created');
    await waitText(alicePage, '.friends-chat-toolbar', '2 members / group chat');

    await press(alicePage, '.friends-chat-toolbar', 'Rename group');
    await alicePage.waitForSelector('.rename-group-dialog input[name="group-title"]');
    await alicePage.type('.rename-group-dialog input[name="group-title"]', '  Night Shift  ');
    await alicePage.click('.rename-group-dialog button[type="submit"]');
    await toast(alicePage, 'Group name updated');
    await waitText(alicePage, '.friends-chat-toolbar h1', 'Night Shift');

    await press(alicePage, '.friends-chat-toolbar', 'Add people');
    await alicePage.click(`.group-picker-dialog input[aria-label="${bob.user.displayName}"]`);
    await alicePage.click('.group-picker-dialog button[type="submit"]');
    await toast(alicePage, 'Members added');
    await waitText(alicePage, '.friends-chat-toolbar', '3 members / group chat');

    const groups = (await ok(bob, 'GET', '/conversations')).filter((c: any) => c.type === 'group');
    assert.equal(groups.length, 1);
    assert.equal(groups[0].name, 'Night Shift');
    const group = inboxItem(groups[0].id);
    await waitText(bobPage, group, 'Night Shift');
    await bobPage.waitForSelector(`${group} .inbox-unread-badge`);
    await bobPage.click(group);
    await bobPage.waitForFunction((s) => !document.querySelector(`${s} .inbox-unread-badge`), { timeout: 10000 }, group);

    // Bob now reads the group: Alice's next direct message is marked unread in his inbox.
    await alicePage.click(inboxItem(await directId()));
    await write(alicePage, 'are you there?');
    const direct = inboxItem(await directId());
    await waitText(bobPage, `${direct} .inbox-unread-badge`, '1');
    await waitText(bobPage, direct, `${alice.user.username}: are you there?`);
    await shoot(alicePage, 'group-and-direct');

    // Hidden, the group stays out of Bob's inbox until someone writes there again.
    await bobPage.$eval(`${group} + .inbox-item-hide`, (b) => (b as HTMLButtonElement).click());
    await bobPage.waitForFunction((s) => !document.querySelector(s), { timeout: 10000 }, group);
    await alicePage.click(group);
    await write(alicePage, 'group hello');
    await waitText(bobPage, group, 'group hello');
  });

  test('a server invite posted into the conversation shows as a card that joins the server', async () => {
    await ok(alice, 'POST', `/servers/${serverId}/invites/direct-messages`, { targetUserId: bob.user.id });
    await bobPage.click(inboxItem(await directId()));
    await waitText(bobPage, '.dm-invite-card', 'Harbor Crew', 20000);
    await waitText(bobPage, '.dm-invite-card', '24-hour invite');
    await shoot(bobPage, 'invite-card');
    await press(bobPage, '.dm-invite-card', 'Join');
    await bobPage.waitForSelector('.channel-panel .channel-tree', { timeout: 20000 });
    const members = await ok(alice, 'GET', `/servers/${serverId}/members`);
    const list = Array.isArray(members) ? members : members.items ?? members.members;
    assert.ok(list.some((m: any) => m.userId === bob.user.id), 'Bob is a member now');
    // Back in the conversation the same card now opens the server instead.
    await goHome(bobPage);
    await press(bobPage, '.dm-invite-card', 'Open');
  });

  test("Bob's block stops Alice's direct messages with the service's error, and her text comes back", async () => {
    await goHome(bobPage);
    await bobPage.click(inboxItem(await directId()));
    await press(bobPage, `.selected-person[data-user-id="${alice.user.id}"]`, 'Block');
    await toast(bobPage, `${alice.user.displayName} blocked`);
    await waitText(bobPage, '.blocked-list', alice.user.displayName);

    await goHome(alicePage);
    await alicePage.click(inboxItem(await directId()));
    await write(alicePage, 'still there?');
    await toast(alicePage, 'You cannot send messages to this user.');
    await alicePage.waitForFunction(() => (document.querySelector('.friends-chat-panel .composer textarea') as HTMLTextAreaElement | null)?.value === 'still there?', { timeout: 10000 });
    const texts = await alicePage.$$eval('.friend-message-row', (rows) => rows.map((r) => r.textContent ?? ''));
    assert.ok(!texts.some((t) => t.includes('still there?')), 'nothing was sent');
  });
});
