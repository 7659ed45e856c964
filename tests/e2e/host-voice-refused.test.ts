// A voice ticket naming a media server the app was not built for: the host's
// policy refuses the connection, and the join fails where the user sees it
// (the join's error toast), tells the service it left, and leaves nobody
// listed in the channel.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startDbusSession, type DbusSession } from '../support/dbus-session.ts';
import { startHost, type RunningHost } from '../support/host.ts';
import { until } from '../support/media.ts';
import { api, loginUser, startService, type RunningService } from '../support/service.ts';

const PORT = Number(new URL(process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5080').port);
const PASSWORD = 'vesmoro-demo';
const WAIT = { timeout: 60_000 };
// A port beside the media origin the build allows (ws://127.0.0.1:7880).
const FOREIGN_MEDIA = 'ws://127.0.0.1:7881';

let service: RunningService;
let session: DbusSession;
let host: RunningHost;

before(async () => {
  service = await startService({ port: PORT, demoData: true, extraArgs: ['--media-url', FOREIGN_MEDIA] });
  session = await startDbusSession();
  host = await startHost({ env: { DBUS_SESSION_BUS_ADDRESS: session.address } });
});

after(async () => {
  await host?.stop();
  await session?.stop();
  await service?.stop();
});

test('a ticket for a media server the host does not allow fails visibly and leaves nobody listed', async () => {
  const page = host.page;
  const consoleLines: string[] = [];
  page.on('console', (m) => consoleLines.push(m.text()));
  const seen = () => `the page said:\n${consoleLines.slice(-15).map((l) => l.slice(0, 300)).join('\n')}`;
  const login = await loginUser(service, 'alice', PASSWORD);
  const [server] = (await api(service, 'GET', '/servers', undefined, login.accessToken)).body;
  const channels = (await api(service, 'GET', `/servers/${server.id}/channels`, undefined, login.accessToken)).body;
  const voiceId = channels.find((c: any) => c.type === 'voice').id;
  const listed = async () => {
    const state = (await api(service, 'GET', `/servers/${server.id}/voice-state`, undefined, login.accessToken)).body;
    return JSON.stringify(state).includes(login.user.id);
  };

  await page.evaluate(() => localStorage.setItem('vesmoro-settings', JSON.stringify({ version: 1, state: { localePreference: 'en' } })));
  await page.reload({ waitUntil: 'domcontentloaded' });
  await page.waitForSelector('input[name="identifier"]', WAIT);
  await page.type('input[name="identifier"]', 'alice');
  await page.type('input[name="password"]', PASSWORD);
  await page.click('button[type="submit"]');
  await page.waitForSelector(`[data-voice-channel-id="${voiceId}"]`, WAIT);

  await page.click(`[data-voice-channel-id="${voiceId}"]`);
  await page.waitForFunction(
    () => [...document.querySelectorAll('.toast-card.is-error')].some((e) => e.textContent?.includes('The voice channel could not be joined.')),
    WAIT,
  ).catch((error) => {
    throw new Error(`no error toast; ${seen()}`, { cause: error });
  });
  await until('the service lists nobody', async () => !(await listed()), 30_000);
  await page.waitForFunction(
    (id) => !document.querySelector(`.voice-mini-user[data-user-id="${id}"]`) && !document.querySelector('.voice-control.is-leave'),
    WAIT,
    login.user.id,
  );
  assert.ok(consoleLines.some((t) => t.includes(FOREIGN_MEDIA) && /Content Security Policy/i.test(t)), `the policy refused it; ${seen()}`);
});
