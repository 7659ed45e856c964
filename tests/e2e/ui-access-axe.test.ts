// The main screens checked by axe-core in Debian's Chromium against the real
// local service, in a dark and in the light theme: no finding of impact
// "serious" or "critical" on any of them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import type { Page } from 'puppeteer-core';
import { describeFindings, seriousViolations } from '../support/axe.ts';
import { launchBrowser, seedAppSettings, type LaunchedBrowser } from '../support/browser.ts';
import { startService, type RunningService } from '../support/service.ts';

const BUILD = process.env.VESMORO_BUILD_DIR ?? '';
const WEB_ROOT = path.join(BUILD, 'client-dist');
const PORT = Number(new URL(process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5381').port);
const ORIGIN = `http://127.0.0.1:${PORT}`;

const open: { service?: RunningService; browser?: LaunchedBrowser } = {};
after(async () => {
  await open.browser?.close();
  await open.service?.stop();
});

async function clickText(page: Page, selector: string, text: string): Promise<void> {
  const handle = await page.waitForFunction(
    (sel, t) => [...document.querySelectorAll<HTMLElement>(sel)].find((e) => (e.textContent ?? '').trim() === t),
    { timeout: 20000 },
    selector,
    text,
  );
  await (handle as unknown as { click(): Promise<void> }).click();
}

async function closeDialog(page: Page, shell: string): Promise<void> {
  await page.keyboard.press('Escape');
  await page.waitForFunction((s) => !document.querySelector(s), { timeout: 10000 }, shell);
}

/** The screens in the order a person meets them; each step starts where the one before left off. */
const SCREENS: { name: string; show(page: Page): Promise<void> }[] = [
  {
    name: 'login',
    async show(page) {
      await page.goto(`${ORIGIN}/index.html`, { waitUntil: 'domcontentloaded', timeout: 60000 });
      await page.waitForSelector('.auth-card input[name="identifier"]', { timeout: 30000 });
    },
  },
  {
    name: 'registration',
    async show(page) {
      await page.click('.auth-switch .link-button');
      await page.waitForSelector('.auth-legal-row input[type="checkbox"]');
    },
  },
  {
    name: 'workspace with a channel open',
    async show(page) {
      await page.click('.auth-switch .link-button');
      await page.waitForSelector('input[name="password"]');
      await page.type('input[name="identifier"]', 'alice');
      await page.type('input[name="password"]', 'vesmoro-demo');
      await page.click('button[type="submit"]');
      await page.waitForSelector('.workspace-page', { timeout: 30000 });
      await clickText(page, '.channel-item-name', 'general');
      await page.waitForSelector('.is-chat-panel .message-row', { timeout: 20000 });
      await page.waitForSelector('.member-list .member-card', { timeout: 20000 });
    },
  },
  {
    name: 'timeline with the hover actions',
    async show(page) {
      await page.hover('.message-row.is-own');
      await page.waitForSelector('.message-row.is-own .message-action', { visible: true });
    },
  },
  {
    name: 'composer with suggestions open',
    async show(page) {
      await page.click('.composer .mention-editor-input');
      await page.keyboard.type('@');
      await page.waitForSelector('.composer-suggestions .composer-suggestion-name', { timeout: 10000 });
    },
  },
  {
    name: 'member popout',
    async show(page) {
      await page.keyboard.press('Escape');
      await page.click('.member-list .member-card');
      await page.waitForSelector('.member-popout', { timeout: 10000 });
    },
  },
  {
    name: 'user settings',
    async show(page) {
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('.member-popout'));
      await page.click('.profile-names');
      await page.waitForSelector('.user-settings-shell');
    },
  },
  {
    name: 'server settings',
    async show(page) {
      await closeDialog(page, '.user-settings-shell');
      await page.click('.channel-server-trigger');
      await clickText(page, '.server-menu [role="menuitem"]', 'Server settings');
      await page.waitForSelector('.server-settings-section[data-section="general"]');
    },
  },
  {
    name: 'server settings members',
    async show(page) {
      await page.click('.server-settings-tab[data-section="members"]');
      await page.waitForSelector('.server-settings-section[data-section="members"] .member-settings-item', { timeout: 10000 });
    },
  },
  {
    name: 'friends area',
    async show(page) {
      await closeDialog(page, '.server-settings-shell');
      await page.click('.server-dock-button.is-home');
      await page.waitForSelector('.friends-requests-panel', { timeout: 20000 });
    },
  },
  {
    name: 'conversation',
    async show(page) {
      await page.waitForSelector('.friends-list [data-user-id] button', { timeout: 20000 });
      await page.click('.friends-list [data-user-id] button');
      await page.waitForSelector('.friends-chat-panel .composer textarea:not([disabled]), .friends-chat-panel .mention-editor-input', { timeout: 20000 });
    },
  },
];

// amber is the default dark theme; gunisigi is the light one.
for (const theme of ['amber', 'gunisigi']) {
  describe(`screens in the ${theme} theme`, { concurrency: false }, () => {
    let page: Page;
    before(async () => {
      open.service ??= await startService({ port: PORT, demoData: true, webRoot: WEB_ROOT });
      open.browser ??= await launchBrowser();
      const context = await open.browser.browser.createBrowserContext();
      page = await context.newPage();
      page.on('pageerror', (e) => console.error('[page]', e.message));
      page.on('dialog', (d) => void d.dismiss());
      await seedAppSettings(page, { theme });
    });

    for (const screen of SCREENS) {
      test(screen.name, async () => {
        await screen.show(page);
        assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme);
        const findings = await seriousViolations(page);
        assert.deepEqual(findings.map((f) => f.rule), [], describeFindings(findings));
      });
    }
  });
}
