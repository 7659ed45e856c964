// One person's journey through the app with the keyboard alone (no pointer
// event is sent): sign in, open a server and a channel, reply to a message,
// react to it, edit their own message, and change the theme in settings.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import type { Page } from 'puppeteer-core';
import { launchBrowser, seedAppSettings, type LaunchedBrowser } from '../support/browser.ts';
import { api, loginUser, startService, type RunningService } from '../support/service.ts';

const BUILD = process.env.VESMORO_BUILD_DIR ?? '';
const WEB_ROOT = path.join(BUILD, 'client-dist');
const PORT = Number(new URL(process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5381').port);

const open: { service?: RunningService; browser?: LaunchedBrowser } = {};
after(async () => {
  await open.browser?.close();
  await open.service?.stop();
});

type Target = { selector: string; text?: string; label?: string };

/** Whether the focused element is `target` (its text or accessible label, when given, included). */
function focusIs(page: Page, target: Target): Promise<boolean> {
  return page.evaluate((t) => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || !el.matches(t.selector)) return false;
    if (t.text !== undefined && !(el.textContent ?? '').includes(t.text)) return false;
    if (t.label !== undefined && el.getAttribute('aria-label') !== t.label) return false;
    return true;
  }, target);
}

/** Presses `key` (Tab by default) until the focus is on `target`; fails after `limit` presses. */
async function pressUntil(page: Page, target: Target, key = 'Tab', limit = 120): Promise<void> {
  const [modifier, name] = key.includes('+') ? key.split('+') : [null, key];
  for (let i = 0; i < limit; i += 1) {
    if (await focusIs(page, target)) return;
    if (modifier) await page.keyboard.down(modifier as 'Shift');
    await page.keyboard.press(name as 'Tab');
    if (modifier) await page.keyboard.up(modifier as 'Shift');
  }
  const at = await page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    return el ? `${el.tagName}.${el.className} "${(el.getAttribute('aria-label') ?? el.textContent ?? '').slice(0, 60)}"` : 'nothing';
  });
  assert.fail(`focus never reached ${JSON.stringify(target)} with ${key}; it is on ${at}`);
}

/** A focused message row showing `text`. */
const rowWith = (text: string): Target => ({ selector: '.message-row', text });

/** Takes the focus into the message list and walks up its rows to the one with `text`. */
async function focusMessage(page: Page, text: string): Promise<void> {
  await pressUntil(page, { selector: '.timeline-scroller' }, 'Shift+Tab');
  await pressUntil(page, rowWith(text), 'ArrowUp', 60);
}

/** From a focused row: into its actions, then along them to the one named `label`. */
async function focusAction(page: Page, label: string): Promise<void> {
  await page.keyboard.press('Tab');
  assert.ok(await focusIs(page, { selector: '.message-actions .message-action' }), 'Tab from a row goes into its actions');
  assert.ok(await page.$eval('.message-actions:focus-within', (e) => getComputedStyle(e).opacity === '1'), 'the actions show');
  await pressUntil(page, { selector: '.message-action', label }, 'ArrowRight', 10);
}

async function waitForFocus(page: Page, selector: string): Promise<void> {
  await page.waitForFunction((s) => document.activeElement?.matches(s) ?? false, { timeout: 15000 }, selector);
}

describe('the app with the keyboard alone', { concurrency: false }, () => {
  let page: Page;
  before(async () => {
    open.service = await startService({ port: PORT, demoData: true, webRoot: WEB_ROOT });
    open.browser = await launchBrowser();
    page = await open.browser.browser.newPage();
    page.on('pageerror', (e) => console.error('[page]', e.message));
    page.on('dialog', (d) => void d.dismiss());
    await seedAppSettings(page);
  });

  test('sign in, open a server and a channel', async () => {
    await page.goto(`http://127.0.0.1:${PORT}/index.html`, { waitUntil: 'domcontentloaded', timeout: 60000 });
    await page.waitForSelector('input[name="identifier"]', { timeout: 30000 });
    await pressUntil(page, { selector: 'input[name="identifier"]' });
    await page.keyboard.type('alice');
    await pressUntil(page, { selector: 'input[name="password"]' });
    await page.keyboard.type('vesmoro-demo');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.workspace-page', { timeout: 30000 });

    // From the home area to the server, then to its #random channel.
    await pressUntil(page, { selector: '.server-dock-button.is-home' });
    await page.keyboard.press('Enter');
    await page.waitForSelector('.friends-requests-panel', { timeout: 20000 });
    await pressUntil(page, { selector: '.server-dock-button', label: 'Vesmoro Lounge' });
    await page.keyboard.press('Enter');
    await page.waitForSelector('.channel-item', { timeout: 20000 });
    await pressUntil(page, { selector: '.channel-item', text: 'random' });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('.channel-item[aria-current="page"]')?.textContent?.includes('random'), { timeout: 15000 });
    await page.waitForFunction(() => [...document.querySelectorAll('.message-row')].some((r) => r.textContent?.includes('Anyone up for a game tonight?')), {
      timeout: 15000,
    });
  });

  test('reply to a message from its actions', async () => {
    await pressUntil(page, { selector: '.mention-editor-input' });
    await focusMessage(page, 'Anyone up for a game tonight?');
    await focusAction(page, 'Reply to message');
    await page.keyboard.press('Enter');
    await waitForFocus(page, '.composer .mention-editor-input');
    assert.match(await page.$eval('.composer', (e) => e.textContent ?? ''), /Replying/);
    await page.keyboard.type('count me in');
    await page.keyboard.press('Enter');
    await page.waitForFunction(
      () => [...document.querySelectorAll('.message-row.is-own')].some((r) => r.querySelector('.message-content')?.textContent === 'count me in' && r.querySelector('.message-reply-preview')),
      { timeout: 15000 },
    );
  });

  test('a message someone else posts is read out; one of one\'s own is not', async () => {
    const channelId = await page.$eval('.timeline-scroller', (e) => (e as HTMLElement).dataset.channelId ?? '');
    const bob = await loginUser(open.service!, 'bob', 'vesmoro-demo');
    const sent = await api(open.service!, 'POST', `/channels/${channelId}/messages`, { content: 'who else is in?', attachments: [] }, bob.accessToken);
    assert.equal(sent.status, 200, JSON.stringify(sent.body));
    const region = '.is-chat-panel [role="status"][aria-live="polite"].visually-hidden';
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent === 'New message from Bob: who else is in?', { timeout: 15000 }, region);
    await pressUntil(page, { selector: '.mention-editor-input' });
    await page.keyboard.type('me');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => [...document.querySelectorAll('.message-row.is-own .message-content')].some((c) => c.textContent === 'me'), { timeout: 15000 });
    assert.equal(await page.$eval(region, (e) => e.textContent), 'New message from Bob: who else is in?');
  });

  test('react with the picker, which takes and gives back the focus', async () => {
    await focusMessage(page, 'Anyone up for a game tonight?');
    await focusAction(page, 'Add reaction');
    await page.keyboard.press('Enter');
    await waitForFocus(page, '.reaction-picker-popover button');
    // Tab stays inside the open picker.
    for (let i = 0; i < 12; i += 1) await page.keyboard.press('Tab');
    assert.ok(await focusIs(page, { selector: '.reaction-picker-popover button' }), 'the focus stays in the picker');
    await pressUntil(page, { selector: '.reaction-picker-grid button', label: 'React with 👍' });
    await page.keyboard.press('Enter');
    await page.waitForFunction(
      () => [...document.querySelectorAll('.message-row')].some((r) => r.textContent?.includes('Anyone up for a game tonight?') && r.querySelector('.reaction-pill.is-current-user')),
      { timeout: 15000 },
    );
    assert.ok(await focusIs(page, { selector: '.message-action', label: 'Add reaction' }), 'the focus is back on the action that opened the picker');
    // Escape leaves the actions for the row; the reaction pill is reachable with Tab.
    await page.keyboard.press('Escape');
    assert.ok(await focusIs(page, rowWith('Anyone up for a game tonight?')));
  });

  test('edit one’s own message in place', async () => {
    await focusMessage(page, 'count me in');
    await focusAction(page, 'Edit message');
    await page.keyboard.press('Enter');
    await waitForFocus(page, '.message-inline-edit textarea');
    await page.keyboard.down('Control');
    await page.keyboard.press('a');
    await page.keyboard.up('Control');
    await page.keyboard.type('count me in, edited');
    await page.keyboard.press('Enter');
    await page.waitForFunction(
      () => [...document.querySelectorAll('.message-row.is-own .message-content')].some((c) => c.textContent?.startsWith('count me in, edited')),
      { timeout: 15000 },
    );
    // The focus comes back to the edited row, not to the page.
    await waitForFocus(page, '.message-row.is-own');
  });

  test('open settings and change the theme', async () => {
    await pressUntil(page, { selector: '.profile-names' });
    await page.keyboard.press('Enter');
    await page.waitForSelector('.user-settings-shell');
    await pressUntil(page, { selector: '.user-settings-tab[data-tab="app"]' });
    await page.keyboard.press('Enter');
    await pressUntil(page, { selector: 'input[name="theme"]' });
    assert.equal(await page.evaluate(() => (document.activeElement as HTMLInputElement).value), 'amber');
    // Arrow keys move along the radio group; the theme follows at once.
    await pressUntil(page, { selector: 'input[name="theme"][value="gunisigi"]' }, 'ArrowRight', 8);
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'gunisigi');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.user-settings-shell'));
    assert.ok(await focusIs(page, { selector: '.profile-names' }), 'closing gives the focus back to where settings were opened from');
  });
});
