// The text channel view in Debian's Chromium against the real local service:
// two signed-in people in two browser contexts watch the same channel.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import type { BrowserContext, Page } from 'puppeteer-core';
import { launchBrowser, signInToApp, type LaunchedBrowser } from '../support/browser.ts';
import { api, loginUser, startService, type RunningService, type SignedIn } from '../support/service.ts';

const BUILD = process.env.VESMORO_BUILD_DIR ?? '';
const WEB_ROOT = path.join(BUILD, 'client-dist');
const PORT = Number(new URL(process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5381').port);
const PASSWORD = 'vesmoro-demo';
const HISTORY = 110;
const SHOTS = path.join(BUILD, 'screenshots');

const open: { service?: RunningService; browser?: LaunchedBrowser } = {};
after(async () => {
  await open.browser?.close();
  await open.service?.stop();
});

type Person = { login: SignedIn; page: Page; dialogs: string[] };
let service: RunningService;
let serverId = '';
const channels: Record<string, string> = {};
let alice: Person;
let bob: Person;

async function createChannel(name: string): Promise<string> {
  const res = await api(service, 'POST', `/servers/${serverId}/channels`, { name, type: 'text', topic: null, categoryId: null }, alice.login.accessToken);
  assert.equal(res.status, 200, JSON.stringify(res.body));
  return res.body.id;
}

async function send(who: SignedIn, channelId: string, content: string): Promise<string> {
  for (;;) {
    const res = await api(service, 'POST', `/channels/${channelId}/messages`, { content, attachments: [] }, who.accessToken);
    if (res.status === 200) return res.body.id;
    // Seeding runs into the per-user rate limit; wait as long as the service asks.
    if (res.status !== 429) throw new Error(`send failed: ${res.status} ${JSON.stringify(res.body)}`);
    await new Promise((r) => setTimeout(r, 1000 * (Number(res.body?.metadata?.retryAfterSeconds) || 1)));
  }
}

async function signedInPage(context: BrowserContext, identifier: string): Promise<Person> {
  const page = await context.newPage();
  const dialogs: string[] = [];
  page.on('pageerror', (e) => console.error(`[page ${identifier}]`, e.message));
  page.on('dialog', (d) => {
    dialogs.push(`${d.type()}:${d.message()}`);
    void (d.type() === 'confirm' ? d.accept() : d.dismiss());
  });
  await signInToApp(page, `http://127.0.0.1:${PORT}`, identifier, PASSWORD);
  return { login: await loginUser(service, identifier, PASSWORD), page, dialogs };
}

async function openChannel(page: Page, name: string): Promise<void> {
  await page.waitForFunction((n) => [...document.querySelectorAll('.channel-item-name')].some((e) => e.textContent?.trim() === n), {}, name);
  await page.evaluate((n) => {
    const item = [...document.querySelectorAll<HTMLElement>('.channel-item')].find((e) => e.querySelector('.channel-item-name')?.textContent?.trim() === n);
    item?.click();
  }, name);
  await page.waitForSelector(`.is-chat-panel[data-channel-id="${channels[name]}"]`);
}

async function shoot(page: Page, name: string): Promise<void> {
  await mkdir(SHOTS, { recursive: true });
  await page.screenshot({ path: path.join(SHOTS, `timeline-${name}.png`) });
}

const row = (id: string) => `.message-row[data-message-id="${id}"]`;

async function rowWithText(page: Page, text: string): Promise<string> {
  const handle = await page.waitForFunction(
    (t) => [...document.querySelectorAll<HTMLElement>('.message-row')].find((r) => r.querySelector('.message-content')?.textContent?.includes(t))?.dataset.messageId,
    { timeout: 15000 },
    text,
  );
  return (await handle.jsonValue()) as string;
}

async function action(page: Page, id: string, label: string): Promise<void> {
  await page.hover(row(id));
  await page.click(`${row(id)} .message-action[aria-label="${label}"]`);
}

async function pill(page: Page, id: string): Promise<{ count: string; mine: boolean } | null> {
  return page.$eval(row(id), (r) => {
    const p = r.querySelector('.reaction-pill');
    return p ? { count: p.querySelector('.reaction-count')?.textContent ?? '', mine: p.classList.contains('is-current-user') } : null;
  });
}

async function waitForPill(page: Page, id: string, expected: { count: string; mine: boolean } | null): Promise<void> {
  await page.waitForFunction(
    (sel, want) => {
      const p = document.querySelector(sel)?.querySelector('.reaction-pill');
      const got = p ? { count: p.querySelector('.reaction-count')?.textContent ?? '', mine: p.classList.contains('is-current-user') } : null;
      return JSON.stringify(got) === JSON.stringify(want);
    },
    { timeout: 10000 },
    row(id),
    expected,
  );
}

async function typeAndSend(page: Page, text: string): Promise<void> {
  await page.waitForSelector('.composer textarea:not([disabled])');
  await page.type('.composer textarea', text);
  await page.keyboard.press('Enter');
}

describe('text channel view with two people', { concurrency: false }, () => {
  before(async () => {
    service = open.service = await startService({ port: PORT, demoData: true, webRoot: WEB_ROOT });
    const aliceLogin = await loginUser(service, 'alice', PASSWORD);
    serverId = (await api(service, 'GET', '/servers', undefined, aliceLogin.accessToken)).body[0].id;
    alice = { login: aliceLogin, page: undefined as unknown as Page, dialogs: [] };
    channels['e2e-room'] = await createChannel('e2e-room');
    channels['e2e-history'] = await createChannel('e2e-history');
    const senders = [aliceLogin, await loginUser(service, 'bob', PASSWORD), await loginUser(service, 'carol', PASSWORD)];
    for (let i = 1; i <= HISTORY; i += 1) await send(senders[i % 3]!, channels['e2e-history']!, `history ${String(i).padStart(3, '0')}`);
    open.browser = await launchBrowser();
    alice = await signedInPage(await open.browser.browser.createBrowserContext(), 'alice');
    bob = await signedInPage(await open.browser.browser.createBrowserContext(), 'bob');
  });

  test('a message from one person arrives live for the other with the unread mark and the divider', async () => {
    await openChannel(alice.page, 'e2e-room');
    const id = await send(alice.login, channels['e2e-room']!, 'hello from alice');
    await rowWithText(alice.page, 'hello from alice');
    await bob.page.waitForFunction(
      (n) => [...document.querySelectorAll('.channel-item.is-unread .channel-item-name')].some((e) => e.textContent?.trim() === n),
      { timeout: 10000 },
      'e2e-room',
    );
    await openChannel(bob.page, 'e2e-room');
    await bob.page.waitForSelector(`${row(id)}.is-unread-recent`);
    const dividerBefore = await bob.page.$eval(row(id), (r) => !!r.parentElement?.previousElementSibling?.querySelector('.message-unread-divider'));
    assert.ok(dividerBefore, 'the "New" divider stands above the first unread message');
    assert.equal(await bob.page.$eval('.message-unread-divider', (d) => d.textContent), 'New');
    // Having read it, the channel is no longer marked unread.
    await bob.page.waitForFunction(() => !document.querySelector('.channel-item.is-active.is-unread'));
  });

  test('reply, edit with its history, and delete after confirmation', async () => {
    const target = await rowWithText(bob.page, 'hello from alice');
    await action(bob.page, target, 'Reply to message');
    await bob.page.waitForFunction(() => document.querySelector('.composer')?.textContent?.includes('Replying'));
    await typeAndSend(bob.page, 'a reply from bob');
    const reply = await rowWithText(alice.page, 'a reply from bob');
    assert.match(await alice.page.$eval(`${row(reply)} .message-reply-preview`, (e) => e.textContent ?? ''), /Alice.*hello from alice/i);

    await bob.page.waitForSelector(row(reply));
    await action(bob.page, reply, 'Edit message');
    await bob.page.waitForSelector(`${row(reply)} .message-inline-edit textarea`);
    await bob.page.click(`${row(reply)} .message-inline-edit textarea`, { count: 3 });
    await bob.page.keyboard.down('Control');
    await bob.page.keyboard.press('a');
    await bob.page.keyboard.up('Control');
    await bob.page.keyboard.type('an edited reply');
    await bob.page.keyboard.press('Enter');
    await alice.page.waitForFunction((sel) => document.querySelector(sel)?.querySelector('.message-content')?.textContent?.startsWith('an edited reply'), {}, row(reply));
    await alice.page.click(`${row(reply)} .message-edited`);
    await alice.page.waitForFunction(() => [...document.querySelectorAll('.revision-text')].some((e) => e.textContent === 'a reply from bob'));
    assert.equal(await alice.page.$eval('.revision.is-current .revision-text', (e) => e.textContent), 'an edited reply');
    await alice.page.keyboard.press('Escape');

    await action(bob.page, reply, 'Delete message');
    await bob.page.waitForFunction((sel) => !document.querySelector(sel), {}, row(reply));
    await alice.page.waitForFunction((sel) => !document.querySelector(sel), { timeout: 10000 }, row(reply));
    assert.ok(bob.dialogs.includes('confirm:Do you want to delete this message?'), bob.dialogs.join());
  });

  test('react and un-react: counts and the own highlight on both sides', async () => {
    const id = await rowWithText(bob.page, 'hello from alice');
    await action(bob.page, id, 'Add reaction');
    await bob.page.click('.reaction-picker-popover button[aria-label="React with 👍"]');
    await waitForPill(bob.page, id, { count: '1', mine: true });
    await waitForPill(alice.page, id, { count: '1', mine: false });
    await alice.page.click(`${row(id)} .reaction-pill-toggle`);
    await waitForPill(alice.page, id, { count: '2', mine: true });
    await waitForPill(bob.page, id, { count: '2', mine: true });
    await bob.page.click(`${row(id)} .reaction-pill-toggle`);
    await waitForPill(bob.page, id, { count: '1', mine: false });
    await waitForPill(alice.page, id, { count: '1', mine: true });
    assert.deepEqual(await pill(alice.page, id), { count: '1', mine: true });
  });

  test('a pinned message shows its badge and is listed in the pins panel', async () => {
    const id = await rowWithText(alice.page, 'hello from alice');
    await action(alice.page, id, 'Pin message');
    await alice.page.waitForSelector(`${row(id)} .message-pinned-badge`);
    await alice.page.click('.chat-pins-toggle');
    await alice.page.waitForFunction(() => [...document.querySelectorAll('.pins-panel .panel-entry-text')].some((e) => e.textContent === 'hello from alice'));
    assert.equal(await alice.page.$eval('.pins-panel .floating-panel-sub', (e) => e.textContent), '1 pinned message');
    await alice.page.click('.pins-panel .icon-button');
    await bob.page.waitForSelector(`${row(id)} .message-pinned-badge`, { timeout: 10000 });
  });

  test('search needs three characters and jumps to a result with a highlight', async () => {
    const id = await send(alice.login, channels['e2e-room']!, 'the zebra crossing');
    await rowWithText(bob.page, 'zebra crossing');
    await bob.page.type('.chat-search-input', 'ze');
    await bob.page.waitForFunction(() => document.querySelector('.search-panel .floating-panel-sub')?.textContent === 'Type at least 3 characters.');
    await bob.page.type('.chat-search-input', 'bra');
    await bob.page.waitForFunction(() => document.querySelector('.search-panel .floating-panel-sub')?.textContent === '1 result');
    await bob.page.click('.search-panel .panel-entry');
    await bob.page.waitForSelector(`${row(id)}.is-highlighted`);
    assert.equal(await bob.page.$('.search-panel'), null);
    assert.equal(await bob.page.$eval('.chat-search-input', (e) => (e as HTMLInputElement).value), '');
  });

  test('message text that looks like markup is shown as text and runs nothing', async () => {
    const hostile = '<img src=x onerror=alert(1)>';
    const id = await send(alice.login, channels['e2e-room']!, hostile);
    await bob.page.waitForSelector(row(id));
    assert.equal(await bob.page.$eval(`${row(id)} .message-content`, (e) => e.textContent), hostile);
    assert.equal(await bob.page.$(`${row(id)} .message-content img`), null);
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(bob.dialogs.filter((d) => d.startsWith('alert')), []);
  });

  test('files dragged over the view show the drop overlay through child elements and land in the composer', async () => {
    const page = bob.page;
    const drag = (type: string, selector: string) =>
      page.evaluate(
        (t, sel) => {
          const dt = new DataTransfer();
          dt.items.add(new File(['hello'], 'notes.txt', { type: 'text/plain' }));
          document.querySelector(sel)!.dispatchEvent(new DragEvent(t, { dataTransfer: dt, bubbles: true, cancelable: true }));
        },
        type,
        selector,
      );
    const overlay = async (shown: boolean) => {
      await new Promise((r) => setTimeout(r, 100));
      assert.equal(!!(await page.$('.chat-drop-overlay')), shown);
    };
    await drag('dragenter', '.timeline-scroller');
    await drag('dragenter', '.chat-header');
    await drag('dragleave', '.timeline-scroller');
    await overlay(true); // still over a child of the view
    await drag('dragleave', '.chat-header');
    await overlay(false);
    await drag('dragenter', '.timeline-scroller');
    await overlay(true);
    await drag('drop', '.timeline-scroller');
    await overlay(false);
    await page.waitForSelector('.composer-attachment[data-file-name="notes.txt"]');
    await page.click('.composer-attachment button');
  });

  test('scrolling up loads older pages, keeps the reading position and renders only the rows on screen', async () => {
    await openChannel(bob.page, 'e2e-history');
    await new Promise((r) => setTimeout(r, 1500));
    await shoot(bob.page, 'history');
    await rowWithText(bob.page, `history ${HISTORY}`);
    const scroller = '.timeline-scroller';
    await bob.page.waitForFunction((s) => {
      const el = document.querySelector(s)!;
      return el.scrollHeight - el.scrollTop - el.clientHeight < 120;
    }, {}, scroller);
    // Stand just outside the 100 px line, note the row at the top, then cross the line.
    const rowAt = (id?: string) =>
      bob.page.evaluate(
        (s, want) => {
          const box = document.querySelector(s)!.getBoundingClientRect();
          const rows = [...document.querySelectorAll<HTMLElement>('.message-row')];
          const found = want ? rows.find((r) => r.dataset.messageId === want) : rows.find((r) => r.getBoundingClientRect().top > box.top + 150);
          return found ? { id: found.dataset.messageId!, y: found.getBoundingClientRect().top - box.top } : null;
        },
        scroller,
        id,
      );
    const heightBefore = await bob.page.$eval(scroller, (e) => e.scrollHeight);
    await bob.page.$eval(scroller, (e) => (e.scrollTop = 400));
    await new Promise((r) => setTimeout(r, 400));
    const noted = (await rowAt())!;
    // Where the row stands right after crossing the line, before the older page is there.
    const crossed = await bob.page.evaluate(
      (s, id) => {
        const el = document.querySelector(s)!;
        el.scrollTop = 50;
        return document.querySelector(`[data-message-id="${id}"]`)!.getBoundingClientRect().top - el.getBoundingClientRect().top;
      },
      scroller,
      noted.id,
    );
    await bob.page.waitForFunction((s, h) => document.querySelector(s)!.scrollHeight > h + 1000, { timeout: 10000 }, scroller, heightBefore);
    await new Promise((r) => setTimeout(r, 800));
    const after = await rowAt(noted.id);
    assert.ok(after, 'the noted row is still on screen after the older page arrived');
    assert.ok(Math.abs(after.y - crossed) <= 2, `the row stays in place (${crossed} → ${after.y})`);

    // Keep going up until the oldest message is there.
    for (let i = 0; i < 10; i += 1) {
      if (await bob.page.$$eval('.message-content', (els) => els.some((e) => e.textContent === 'history 001'))) break;
      await bob.page.$eval(scroller, (e) => (e.scrollTop = 0));
      await new Promise((r) => setTimeout(r, 700));
    }
    assert.ok(await bob.page.$$eval('.message-content', (els) => els.some((e) => e.textContent === 'history 001')));
    assert.equal(await bob.page.$('.timeline-head button'), null, 'no "Load more" once the history is complete');
    const rendered = await bob.page.$$eval('.message-row', (r) => r.length);
    assert.ok(rendered > 5 && rendered < HISTORY / 2, `only the rows near the viewport are in the page (${rendered} of ${HISTORY})`);
  });
});
