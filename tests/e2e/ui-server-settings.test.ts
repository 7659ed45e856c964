// The server settings dialog in Debian's Chromium against the real local
// service: the owner (alice), a moderator (bob) and a plain member (carol) in
// three browser contexts, so changes are watched arriving live elsewhere.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { crc32, deflateSync } from 'node:zlib';
import type { BrowserContext, ElementHandle, Page } from 'puppeteer-core';
import { launchBrowser, signInToApp, type LaunchedBrowser } from '../support/browser.ts';
import { api, loginUser, startService, type RunningService, type SignedIn } from '../support/service.ts';

const BUILD = process.env.VESMORO_BUILD_DIR ?? '';
const WEB_ROOT = path.join(BUILD, 'client-dist');
const PORT = Number(new URL(process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5382').port);
const PASSWORD = 'vesmoro-demo';

const open: { service?: RunningService; browser?: LaunchedBrowser; tmp?: string } = {};
after(async () => {
  await open.browser?.close();
  await open.service?.stop();
  if (open.tmp) await rm(open.tmp, { recursive: true, force: true });
});

/** A real 8×8 RGBA PNG of one colour: chunks with their CRCs around a deflated image. */
function makePng(rgba: [number, number, number, number]): Buffer {
  const size = 8;
  const chunk = (type: string, data: Buffer) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([head, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr.set([8, 6, 0, 0, 0], 8); // 8 bits, RGBA, default compression, filter and no interlace
  const row = Buffer.concat([Buffer.from([0]), ...Array.from({ length: size }, () => Buffer.from(rgba))]);
  const pixels = Buffer.concat(Array.from({ length: size }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(pixels)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

type Person = { login: SignedIn; page: Page };
let service: RunningService;
let serverId = '';
let alice: Person;
let bob: Person;
let carol: Person;

async function signedInPage(context: BrowserContext, identifier: string): Promise<Person> {
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error(`[page ${identifier}]`, e.message));
  page.on('dialog', (d) => void (d.type() === 'confirm' ? d.accept() : d.dismiss()));
  await page.evaluateOnNewDocument(recordToasts);
  await signInToApp(page, `http://127.0.0.1:${PORT}`, identifier, PASSWORD);
  await page.waitForSelector('.channel-server-trigger', { timeout: 20000 });
  return { login: await loginUser(service, identifier, PASSWORD), page };
}

/** The first element under `root` matching `selector` whose text contains `text`. */
async function byText(page: Page, selector: string, text: string, root = 'body'): Promise<ElementHandle<Element>> {
  const handle = await page.waitForFunction(
    (r, s, t) => [...(document.querySelector(r)?.querySelectorAll(s) ?? [])].find((e) => e.textContent?.includes(t)) ?? null,
    { timeout: 10000 },
    root,
    selector,
    text,
  );
  return handle as ElementHandle<Element>;
}

async function clickText(page: Page, selector: string, text: string, root = '.server-settings-shell'): Promise<void> {
  await (await byText(page, selector, text, root)).click();
}

/** Every toast the page shows is recorded, so a short-lived one is never missed. */
function recordToasts(): void {
  const seen: string[] = ((window as any).__toasts = []);
  new MutationObserver((changes) => {
    for (const change of changes)
      for (const node of change.addedNodes)
        if (node instanceof Element)
          for (const m of [node, ...node.querySelectorAll('.toast-message')])
            if (m.matches('.toast-message')) seen.push(m.textContent ?? '');
  }).observe(document, { childList: true, subtree: true });
}

/**
 * Waits for a toast holding `text` shown since the last one taken, and takes
 * it; the shown toasts are then clicked away, as they sit over the dialog's
 * lower right corner where the next button may be.
 */
async function toast(page: Page, text: string): Promise<void> {
  const taken = () =>
    page.waitForFunction(
      (t) => {
        const seen: string[] = (window as any).__toasts;
        const i = seen.findIndex((m) => m.includes(t));
        return i >= 0 && seen.splice(i, 1).length > 0;
      },
      { timeout: 10000 },
      text,
    );
  await taken().catch(async () => {
    throw new Error(`no toast "${text}"; shown: ${JSON.stringify(await page.evaluate(() => (window as any).__toasts))}`);
  });
  await page.$$eval('.toast-card', (cards) => cards.forEach((c) => (c as HTMLElement).click()));
}

async function openSettings(page: Page): Promise<void> {
  await page.click('.channel-server-trigger');
  await clickText(page, '.server-menu [role="menuitem"]', 'Server settings', 'body');
  await page.waitForSelector('.server-settings-shell');
}

async function section(page: Page, name: string): Promise<void> {
  await page.click(`.server-settings-tab[data-section="${name}"]`);
  await page.waitForSelector(`.server-settings-section[data-section="${name}"]`);
}

async function closeSettings(page: Page): Promise<void> {
  await page.click('.server-settings-close');
  await page.waitForFunction(() => !document.querySelector('.server-settings-shell'));
}

const sections = (page: Page) => page.$$eval('.server-settings-tab', (tabs) => tabs.map((t) => (t as HTMLElement).dataset.section));

/** Opens a member's tools in the members section. */
async function manageMember(page: Page, userId: string): Promise<string> {
  const item = `.member-settings-item[data-user-id="${userId}"]`;
  await page.waitForSelector(item);
  if (!(await page.$(`${item} .member-tools`))) await page.click(`${item} button[aria-expanded]`);
  await page.waitForSelector(`${item} .member-tools`);
  return item;
}

describe('server settings dialog', { concurrency: false }, () => {
  const ids: Record<string, string> = {};

  before(async () => {
    open.tmp = await mkdtemp(path.join(tmpdir(), 'vesmoro-settings-e2e-'));
    service = open.service = await startService({ port: PORT, demoData: true, webRoot: WEB_ROOT });
    for (const name of ['alice', 'bob', 'carol']) ids[name] = (await loginUser(service, name, PASSWORD)).user.id;
    const aliceLogin = await loginUser(service, 'alice', PASSWORD);
    serverId = (await api(service, 'GET', '/servers', undefined, aliceLogin.accessToken)).body[0].id;
    open.browser = await launchBrowser();
    const b = open.browser.browser;
    [alice, bob, carol] = await Promise.all(['alice', 'bob', 'carol'].map(async (n) => signedInPage(await b.createBrowserContext(), n)));
  });

  test('each person sees the sections their rights open', async () => {
    await openSettings(alice.page);
    assert.deepEqual(await sections(alice.page), ['general', 'permissions', 'roles', 'reactionRoles', 'emojis', 'members', 'moderation', 'bans', 'invites']);
    await alice.page.waitForSelector('.server-settings-section[data-section="general"]');
    await openSettings(bob.page);
    // Moderators hold ManageRoles and member moderation (and invites, as everyone does), nothing of the server's own settings.
    assert.deepEqual(await sections(bob.page), ['roles', 'reactionRoles', 'members', 'moderation', 'bans', 'invites']);
    await bob.page.waitForSelector('.server-settings-section[data-section="roles"]');
    await closeSettings(bob.page);
    // Carol has no right that opens the dialog: her server menu does not offer it.
    await carol.page.click('.channel-server-trigger');
    await carol.page.waitForSelector('.server-menu');
    const items = await carol.page.$$eval('.server-menu [role="menuitem"]', (els) => els.map((e) => e.textContent));
    assert.ok(!items.includes('Server settings'), `carol's menu: ${items.join(', ')}`);
    await carol.page.keyboard.press('Escape');
  });

  test('the owner renames the server and another member sees the new name live', async () => {
    await section(alice.page, 'general');
    const field = 'input[name="serverName"]';
    await alice.page.click(field, { clickCount: 3 });
    await alice.page.type(field, 'Lounge Renamed');
    await clickText(alice.page, 'button[type="submit"]', 'Save changes');
    await toast(alice.page, 'Server settings updated');
    await alice.page.waitForFunction(() => !document.querySelector('.server-settings-shell'));
    await bob.page.waitForFunction(() => document.querySelector('.channel-server-name')?.textContent === 'Lounge Renamed', { timeout: 10000 });
  });

  test('the owner sets the server avatar from a file and removes it again', async () => {
    const file = path.join(open.tmp!, 'icon.png');
    await writeFile(file, makePng([52, 152, 219, 255]));
    await openSettings(alice.page);
    const input = (await alice.page.waitForSelector('input[data-upload="icon"]')) as ElementHandle<HTMLInputElement>;
    await input.uploadFile(file);
    await toast(alice.page, 'Server avatar updated');
    const iconUrl = (await api(service, 'GET', `/servers/${serverId}`, undefined, alice.login.accessToken)).body.iconUrl;
    assert.ok(iconUrl, 'the service holds the new avatar');
    // Everyone's rail and header show it without a reload.
    await bob.page.waitForSelector('.channel-server-glyph.is-image', { timeout: 10000 });
    await clickText(alice.page, 'button', 'Remove avatar');
    await toast(alice.page, 'Server avatar removed');
    await bob.page.waitForFunction(() => !document.querySelector('.channel-server-glyph.is-image'), { timeout: 10000 });
    await closeSettings(alice.page);
  });

  test('a new role with a permission, given to a member, gives them the action live', async () => {
    assert.equal(await carol.page.$('.channel-toolbar-actions'), null, 'carol cannot create channels yet');
    await openSettings(alice.page);
    await section(alice.page, 'roles');
    const before = await alice.page.$$eval('.role-row', (rows) => rows.length);
    await alice.page.click('button[aria-label="Create role"]');
    await toast(alice.page, 'New role created');
    await alice.page.waitForFunction((n) => document.querySelectorAll('.role-row').length === n + 1, {}, before);
    const roleId = await alice.page.$eval('.role-editor', (e) => (e as HTMLElement).dataset.roleId!);
    assert.equal(await alice.page.$eval('.role-row.is-active', (e) => (e as HTMLElement).dataset.roleId), roleId, 'the new role is selected');
    await alice.page.click('input[name="roleName"]', { clickCount: 3 });
    await alice.page.type('input[name="roleName"]', 'Builders');
    await alice.page.click('.role-editor input[name="CreateChannels"]');
    await clickText(alice.page, '.role-editor button', 'Save role');
    await toast(alice.page, 'Role updated');
    const roles = (await api(service, 'GET', `/servers/${serverId}/roles`, undefined, alice.login.accessToken)).body;
    const saved = roles.find((r: { id: string }) => r.id === roleId);
    assert.equal(saved.name, 'Builders');
    assert.deepEqual(saved.permissions, ['CreateChannels']);

    await section(alice.page, 'members');
    const item = await manageMember(alice.page, ids.carol!);
    const toggle = await byText(alice.page, '.member-role-toggle', 'Builders', item);
    await (await toggle.$('input'))!.click();
    await carol.page.waitForSelector('.channel-toolbar-actions', { timeout: 10000 });
    await carol.page.click('.channel-server-trigger');
    await byText(carol.page, '.server-menu [role="menuitem"]', 'Create channel');
    await carol.page.keyboard.press('Escape');
  });

  test('a moderator cannot edit a role equal to their own, and the service refuses it too', async () => {
    await openSettings(bob.page);
    await section(bob.page, 'roles');
    await clickText(bob.page, '.role-row', 'Moderators');
    await bob.page.waitForFunction(() => (document.querySelector('input[name="roleName"]') as HTMLInputElement | null)?.value === 'Moderators');
    const locked = await bob.page.$eval('.role-editor', (e) => ({
      name: (e.querySelector('input[name="roleName"]') as HTMLInputElement).disabled,
      permission: (e.querySelector('input[name="KickMembers"]') as HTMLInputElement).disabled,
      save: [...e.querySelectorAll('button')].find((b) => b.textContent === 'Save role')!.disabled,
    }));
    assert.deepEqual(locked, { name: true, permission: true, save: true });
    // A role below his rank stays editable.
    await clickText(bob.page, '.role-row', 'Regulars');
    await bob.page.waitForFunction(() => (document.querySelector('input[name="roleName"]') as HTMLInputElement | null)?.value === 'Regulars');
    assert.equal(await bob.page.$eval('input[name="roleName"]', (e) => (e as HTMLInputElement).disabled), false);

    const mods = (await api(service, 'GET', `/servers/${serverId}/roles`, undefined, bob.login.accessToken)).body.find((r: { name: string }) => r.name === 'Moderators');
    const refused = await api(
      service,
      'PATCH',
      `/servers/${serverId}/roles/${mods.id}`,
      { name: 'Bosses', colorHex: null, permissions: mods.permissions, displaySeparately: false, mentionable: false },
      bob.login.accessToken,
    );
    assert.equal(refused.status, 403, JSON.stringify(refused.body));

    // Nor does the owner get a "Manage" entry in bob's member list.
    await section(bob.page, 'members');
    await bob.page.waitForSelector(`.member-settings-item[data-user-id="${ids.alice}"]`);
    assert.equal(await bob.page.$(`.member-settings-item[data-user-id="${ids.alice}"] button[aria-expanded]`), null);
    await closeSettings(bob.page);
  });

  test('a timeout and a ban from the members section, listed in logs and bans, both lifted again', async () => {
    await section(alice.page, 'members');
    let item = await manageMember(alice.page, ids.carol!);
    await clickText(alice.page, 'button', 'Apply timeout', item);
    await toast(alice.page, 'Timeout was applied to Carol');
    await section(alice.page, 'moderation');
    const timedOut = `.settings-list-item[data-user-id="${ids.carol}"]`;
    await alice.page.waitForSelector(timedOut);
    await clickText(alice.page, 'button', 'Clear timeout', timedOut);
    await toast(alice.page, 'Cleared timeout for Carol');
    await byText(alice.page, '.settings-card', 'There are no active timeouts.');

    await section(alice.page, 'members');
    item = await manageMember(alice.page, ids.carol!);
    await alice.page.type(`${item} input[name="reason"]`, 'e2e spam');
    await alice.page.click(`${item} button[data-action="ban"]`);
    await toast(alice.page, 'Carol was banned from the server');
    await alice.page.waitForFunction((sel) => !document.querySelector(sel), { timeout: 10000 }, `.member-settings-item[data-user-id="${ids.carol}"]`);

    await section(alice.page, 'bans');
    const ban = `.ban-item[data-user-id="${ids.carol}"]`;
    await alice.page.waitForSelector(`${ban}.is-active`);
    assert.match(await alice.page.$eval(ban, (e) => e.textContent ?? ''), /Reason: e2e spam/);
    await clickText(alice.page, 'button', 'Lift ban', ban);
    await toast(alice.page, 'Lifted ban for Carol');
    await alice.page.waitForSelector(`${ban}.is-lifted`);
    const bans = (await api(service, 'GET', `/servers/${serverId}/bans`, undefined, alice.login.accessToken)).body;
    assert.equal(bans.find((b: { userId: string }) => b.userId === ids.carol).isActive, false);

    await section(alice.page, 'moderation');
    await alice.page.waitForSelector('.audit-entry');
    const actions = await alice.page.$$eval('.audit-entry', (rows) =>
      rows.map((r) => `${r.querySelector('.audit-action')?.textContent}|${r.querySelector('.audit-target')?.textContent}`),
    );
    for (const expected of ['Timeout|Carol', 'Timeout cleared|Carol', 'Ban|Carol', 'Ban lifted|Carol']) {
      assert.ok(actions.includes(expected), `${expected} in ${actions.join(', ')}`);
    }
  });

  test('an invite is created, listed and deleted', async () => {
    await section(alice.page, 'invites');
    await alice.page.click('button[data-action="create-invite"]');
    await toast(alice.page, '24-hour invite created');
    const code = await alice.page.$eval('.settings-latest-invite .invite-link', (e) => e.textContent!.split('/').pop()!);
    const row = `.invite-history-item[data-invite-code="${code}"]`;
    await alice.page.waitForSelector(row);
    // 24 hours less the moments since creation, counted in whole minutes rounded up.
    assert.match(await alice.page.$eval(row, (e) => e.textContent ?? ''), /Status: (1d 0h|23h 59m) left.*Uses: 0 \/ unlimited/);
    await clickText(alice.page, 'button', 'Delete', row);
    await toast(alice.page, 'Invite link deleted');
    await alice.page.waitForFunction((sel) => !document.querySelector(sel), {}, row);
    const invites = (await api(service, 'GET', `/servers/${serverId}/invites`, undefined, alice.login.accessToken)).body;
    assert.ok(!invites.some((i: { code: string }) => i.code === code));
  });

  test('a reaction role is bound to a message and unbound again', async () => {
    const channels = (await api(service, 'GET', `/servers/${serverId}/channels`, undefined, alice.login.accessToken)).body;
    const general = channels.find((c: { name: string }) => c.name === 'general');
    const posted = await api(service, 'POST', `/channels/${general.id}/messages`, { content: 'pick a role', attachments: [] }, alice.login.accessToken);
    assert.equal(posted.status, 200, JSON.stringify(posted.body));
    await section(alice.page, 'reactionRoles');
    const create = () => byText(alice.page, 'button[type="submit"]', 'Create binding', '.server-settings-section');
    await alice.page.select('select[name="channelId"]', general.id);
    await alice.page.type('input[name="messageId"]', ` ${posted.body.id} `);
    await alice.page.type('input[name="emoji"]', '🎉');
    assert.equal(await (await create()).evaluate((b) => (b as HTMLButtonElement).disabled), true, 'all four parts are needed');
    const regulars = await alice.page.$eval('select[name="roleId"]', (s) => [...(s as HTMLSelectElement).options].find((o) => o.text === 'Regulars')!.value);
    await alice.page.select('select[name="roleId"]', regulars);
    await (await create()).click();
    await toast(alice.page, 'Reaction role created');
    const row = await byText(alice.page, '.reaction-role-item', '🎉 in #general');
    assert.equal(await row.evaluate((r) => r.querySelector('.settings-list-main')?.textContent), `🎉 in #general · message ${posted.body.id.slice(0, 8)} → Regulars`);
    const stored = (await api(service, 'GET', `/servers/${serverId}/reaction-roles`, undefined, alice.login.accessToken)).body;
    assert.deepEqual(
      stored.map((b: { emojiKey: string; messageId: string; roleId: string }) => [b.emojiKey, b.messageId, b.roleId]),
      [['unicode:🎉', posted.body.id, regulars]],
    );
    await (await row.$('button'))!.click();
    await toast(alice.page, 'Reaction role deleted');
    await alice.page.waitForFunction(() => !document.querySelector('.reaction-role-item'));
  });

  test('a custom emoji is uploaded and appears in the catalog; bad input is refused before sending', async () => {
    await section(alice.page, 'emojis');
    await clickText(alice.page, 'button[type="submit"]', 'Create emoji');
    await byText(alice.page, '.field-error', 'Choose a file first.');
    const file = path.join(open.tmp!, 'party.png');
    await writeFile(file, makePng([230, 126, 34, 255]));
    const input = (await alice.page.$('input[name="emojiFile"]')) as ElementHandle<HTMLInputElement>;
    await input.uploadFile(file);
    await byText(alice.page, '.emoji-file-name', 'party.png');
    await clickText(alice.page, 'button[type="submit"]', 'Create emoji');
    await byText(alice.page, '.field-error', 'An emoji name is required.');
    await alice.page.type('input[name="emojiName"]', 'party');
    await clickText(alice.page, 'button[type="submit"]', 'Create emoji');
    await toast(alice.page, 'Emoji created');
    await alice.page.waitForFunction(() => [...document.querySelectorAll<HTMLInputElement>('.emoji-catalog .emoji-name-input')].some((i) => i.value === 'party'));
    const emojis = (await api(service, 'GET', `/servers/${serverId}/emojis`, undefined, alice.login.accessToken)).body;
    const party = emojis.find((e: { name: string }) => e.name === 'party');
    assert.equal(party?.isAnimated, false);
    // The picture is really served back.
    const width = await alice.page.waitForFunction(
      (sel) => {
        const img = document.querySelector<HTMLImageElement>(sel);
        return img?.complete && img.naturalWidth > 0 ? img.naturalWidth : null;
      },
      { timeout: 10000 },
      `.emoji-item[data-emoji-id="${party.id}"] img`,
    );
    assert.equal(await width.jsonValue(), 8);
  });
});
