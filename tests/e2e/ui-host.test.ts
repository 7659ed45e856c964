// The app in the real desktop host under Xvfb against the real local service: a signed-in
// window closed from its title bar only hides, the tray's show entry (chosen over the private
// D-Bus session's StatusNotifierItem menu, as a desktop panel would) brings back the same page
// and session, and a vesmoro://invite link handed over by a second launch joins the server.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'puppeteer-core';
import { startDbusSession, type DbusSession } from '../support/dbus-session.ts';
import { invoke, launchSecondInstance, startHost, type RunningHost } from '../support/host.ts';
import { api, loginUser, startService, type RunningService } from '../support/service.ts';
import { startTrayWatcher, type TrayWatcher } from '../support/tray.ts';

const ORIGIN = process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5080';
const DEMO_PASSWORD = 'vesmoro-demo';

let service: RunningService | undefined;
let session: DbusSession | undefined;
let tray: TrayWatcher;
let host: RunningHost | undefined;

before(async () => {
  // The embedded client talks to the origin it was built for, so the service takes that port.
  service = await startService({ port: Number(new URL(ORIGIN).port), demoData: true });
  session = await startDbusSession();
  tray = await startTrayWatcher(session);
  host = await startHost({ env: { DBUS_SESSION_BUS_ADDRESS: session.address } });
});

after(async () => {
  await host?.stop();
  await session?.stop();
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

const visible = async (page: Page) => (await invoke(page, 'plugin:window|is_visible')).value;

async function activeServerName(page: Page): Promise<string | null> {
  return page.$eval('.server-dock-list .server-dock-button.is-active', (e) => e.getAttribute('aria-label')).catch(() => null);
}

describe('the app in the desktop host', { concurrency: false }, () => {
  test('signed in, the window closes to the tray and the tray brings back the same session', async () => {
    const page = host!.page;
    page.on('pageerror', (e) => console.error('[page]', e.message));
    // The startup update gate runs first in the host; without an update service it lets go by itself.
    await page.waitForSelector('input[name="identifier"]', { timeout: 60_000 });
    await page.type('input[name="identifier"]', 'alice');
    await page.type('input[name="password"]', DEMO_PASSWORD);
    await page.click('button[type="submit"]');
    await page.waitForSelector('.workspace-page', { timeout: 30_000 });
    const server = await eventually('an open server', async () => (await activeServerName(page)) ?? undefined);
    await page.waitForFunction(() => document.querySelector('.floating-banner') === null, { timeout: 20_000 });
    await page.evaluate(() => ((window as any).__sameDocument = true));
    await tray.itemRegistered();
    assert.equal(await visible(page), true);

    await page.click('.desktop-titlebar button[aria-label="Kapat"]');
    await eventually('the window to hide', async () => ((await visible(page)) === false ? true : undefined));

    await tray.click("Vesmoro'i Göster");
    await eventually('the window to show again', async () => ((await visible(page)) === true ? true : undefined));
    assert.equal(await page.evaluate(() => (window as any).__sameDocument === true), true, 'the page was reloaded');
    assert.equal(await page.$('.auth-card'), null);
    assert.equal(await activeServerName(page), server);
    assert.equal(await page.$eval('.profile-names strong', (e) => e.textContent), 'Alice');
  });

  test('a vesmoro://invite link from a second launch joins the server and opens it', async () => {
    const page = host!.page;
    const carol = await loginUser(service!, 'carol', DEMO_PASSWORD);
    const created = await api(service!, 'POST', '/servers', { name: 'Harbor Link' }, carol.accessToken);
    assert.ok(created.status === 200 || created.status === 201, `server create answered ${created.status}`);
    const invite = await api(service!, 'POST', `/servers/${created.body.id}/invites`, { expiresInHours: 24, isUnlimited: false }, carol.accessToken);
    assert.ok(invite.status === 200 || invite.status === 201, `invite create answered ${invite.status} ${JSON.stringify(invite.body)}`);

    const second = await launchSecondInstance(host!, [`vesmoro://invite/${invite.body.code}`], { DBUS_SESSION_BUS_ADDRESS: session!.address });
    assert.equal(second.code, 0, second.output);
    await eventually('the joined server to open', async () => ((await activeServerName(page)) === 'Harbor Link' ? true : undefined));
    await page.waitForFunction(
      // The language follows the system's; either dictionary's text counts.
      () => [...document.querySelectorAll('.toast-card')].some((e) => /Invite accepted|Davet kabul edildi/.test(e.textContent ?? '')),
      { timeout: 10_000 },
    );

    const alice = await loginUser(service!, 'alice', DEMO_PASSWORD);
    const servers = await api(service!, 'GET', '/servers', undefined, alice.accessToken);
    assert.ok(servers.body.some((s: { id: string }) => s.id === created.body.id), 'alice is not a member after the link');
  });
});
