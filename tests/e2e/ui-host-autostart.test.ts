// Start at login from the settings screen in the real desktop host under Xvfb: switching it on
// writes the XDG autostart entry (starting hidden), switching it off removes it, and the
// switch reads the entry's state when the screen opens again.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from 'puppeteer-core';
import { startHost, type RunningHost } from '../support/host.ts';
import { startService, type RunningService } from '../support/service.ts';

const ORIGIN = process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5080';
const DEMO_PASSWORD = 'vesmoro-demo';
const TITLES = ['Launch on system startup', 'Sistem açılışında başlat'];

let service: RunningService | undefined;
let host: RunningHost | undefined;

before(async () => {
  service = await startService({ port: Number(new URL(ORIGIN).port), demoData: true });
  host = await startHost();
});

after(async () => {
  await host?.stop();
  await service?.stop();
});

async function eventually<T>(what: string, probe: () => Promise<T | undefined>, timeoutMs = 20_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; host output:\n${host?.output().slice(-3000)}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

const entry = () => path.join(host!.home, '.config', 'autostart', 'vesmoro.desktop');
const entryExists = () => stat(entry()).then(() => true, () => false);

/** The start-at-login switch of the settings' application tab: its state and whether it can be used. */
async function autostartSwitch(page: Page): Promise<{ checked: boolean; disabled: boolean } | undefined> {
  return page.evaluate((titles) => {
    const label = [...document.querySelectorAll<HTMLLabelElement>('.user-settings-switch')].find((l) =>
      titles.some((t) => l.textContent?.startsWith(t)),
    );
    const input = label?.querySelector('input');
    return input ? { checked: input.checked, disabled: input.disabled } : undefined;
  }, TITLES);
}

async function clickAutostart(page: Page): Promise<void> {
  await page.evaluate((titles) => {
    const label = [...document.querySelectorAll<HTMLLabelElement>('.user-settings-switch')].find((l) =>
      titles.some((t) => l.textContent?.startsWith(t)),
    );
    label!.querySelector('input')!.click();
  }, TITLES);
}

async function openApplicationTab(page: Page): Promise<void> {
  await page.evaluate(() => {
    const button = [...document.querySelectorAll<HTMLButtonElement>('.profile-card button')].find((b) => b.textContent?.trim() === 'Ayarlar');
    button!.click();
  });
  await page.waitForSelector('.settings-modal-shell');
  await page.click('.user-settings-tab[data-tab="app"]');
}

describe('start at login in the desktop host', { concurrency: false }, () => {
  test('the settings switch writes and removes the autostart entry', async () => {
    const page = host!.page;
    await page.waitForSelector('input[name="identifier"]', { timeout: 60_000 });
    await page.type('input[name="identifier"]', 'alice');
    await page.type('input[name="password"]', DEMO_PASSWORD);
    await page.click('button[type="submit"]');
    await page.waitForSelector('.profile-card', { timeout: 30_000 });

    assert.equal(await entryExists(), false);
    await openApplicationTab(page);
    await eventually('the switch to read the host', async () => {
      const s = await autostartSwitch(page);
      return s && !s.disabled && s.checked === false ? true : undefined;
    });

    await clickAutostart(page);
    await eventually('the autostart entry', async () => ((await entryExists()) ? true : undefined));
    const desktop = await readFile(entry(), 'utf8');
    assert.match(desktop, /^Exec=.*--hidden/m);
    await eventually('the switch on', async () => ((await autostartSwitch(page))?.checked === true ? true : undefined));

    // Opened again, the switch reads the entry's state from the host.
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.querySelector('.settings-modal-shell') === null);
    await openApplicationTab(page);
    await eventually('the switch read as on', async () => {
      const s = await autostartSwitch(page);
      return s && !s.disabled && s.checked ? true : undefined;
    });

    await clickAutostart(page);
    await eventually('the entry to go', async () => ((await entryExists()) ? undefined : true));
    await eventually('the switch off', async () => ((await autostartSwitch(page))?.checked === false ? true : undefined));
  });
});
