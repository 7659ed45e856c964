// Timeline benchmark: 20,000 messages in one channel, the real client in
// headless Chromium, figures from the browser's own records: the time to
// switch to the channel, frame times while the whole history is paged in and
// scrolled through, and the JS heap. Writes them to a JSON file.
//
//   cd tests && VESMORO_BUILD_DIR=../build-composer VESMORO_API_ORIGIN=http://127.0.0.1:5382 \
//     node --import tsx ../bench/timeline/timeline.mts [MESSAGES] [OUT]
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'puppeteer-core';
import { CHROMIUM, CHROMIUM_FLAGS } from '../../tests/support/browser.ts';
import { api, loginUser, startService } from '../../tests/support/service.ts';

const here = path.dirname(fileURLToPath(import.meta.url));
// puppeteer-core lives in the tests project's node_modules.
const requireFromTests = createRequire(path.join(here, '../../tests/package.json'));
const puppeteer = requireFromTests('puppeteer-core') as typeof import('puppeteer-core');
const COUNT = Number(process.argv[2] ?? 20000);
const OUT = process.argv[3] ?? path.join(here, 'results', 'latest.json');
const BUILD = process.env.VESMORO_BUILD_DIR ?? '';
const PORT = Number(new URL(process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5080').port);
const CHANNEL = 'bench-history';

function stats(values: number[]) {
  const sorted = [...values].sort((a, b) => a - b);
  const pick = (p: number) => (sorted.length ? sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]! : NaN);
  const sum = sorted.reduce((a, b) => a + b, 0);
  const round = (n: number) => Math.round(n * 100) / 100;
  return {
    frames: sorted.length,
    meanMs: round(sum / Math.max(1, sorted.length)),
    p50Ms: round(pick(50)),
    p95Ms: round(pick(95)),
    p99Ms: round(pick(99)),
    maxMs: round(sorted.at(-1) ?? NaN),
    over16_7ms: sorted.filter((v) => v > 16.7).length,
    over50ms: sorted.filter((v) => v > 50).length,
  };
}

/**
 * Seeds the channel straight into the service's SQLite file while it is
 * stopped: the flood limit (20 messages per user and channel in 10 s) would
 * make 20,000 REST sends take hours. Authors change every few messages and
 * some gaps exceed five minutes, so rows mix headers and continuations.
 */
function seed(dbFile: string, channelId: string, authors: string[]): void {
  const start = Date.now() - COUNT * 40_000;
  const sql = `
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${COUNT - 1})
INSERT INTO messages (id, channel_id, author_id, content, created_at)
SELECT printf('%08x-0000-4000-8000-%012x', i, i), '${channelId}',
       CASE (i / 4) % 3 WHEN 0 THEN '${authors[0]}' WHEN 1 THEN '${authors[1]}' ELSE '${authors[2]}' END,
       printf('Message %05d: ', i) || substr('The quick brown fox jumps over the lazy dog while the timeline keeps scrolling along. ', 1, 20 + (i * 37) % 70)
         || CASE WHEN i % 9 = 0 THEN ' A second sentence makes this row wrap onto another line in a narrow column, as real chat does now and then.' ELSE '' END,
       ${start} + i * 40000 + CASE WHEN i % 11 = 0 THEN 400000 ELSE 0 END
FROM n;`;
  execFileSync('sqlite3', [dbFile], { input: sql });
}

async function signIn(page: Page): Promise<void> {
  await page.evaluateOnNewDocument(() => {
    localStorage.setItem('vesmoro-settings', JSON.stringify({ version: 1, state: { theme: 'amber', localePreference: 'en' } }));
  });
  await page.goto(`http://127.0.0.1:${PORT}/index.html`, { waitUntil: 'networkidle0' });
  await page.waitForSelector('input[name="identifier"]');
  await page.type('input[name="identifier"]', 'alice');
  await page.type('input[name="password"]', 'vesmoro-demo');
  await page.click('button[type="submit"]');
  await page.waitForSelector('.workspace-page', { timeout: 30000 });
  await page.waitForSelector('.message-row', { timeout: 30000 });
}

/** Records requestAnimationFrame deltas and long tasks until stopped. */
async function startFrameRecorder(page: Page): Promise<void> {
  // A string, not a function: the TypeScript loader would wrap named inner functions in a helper the page lacks.
  await page.evaluate(`(() => {
    const b = (window.__bench = { deltas: [], longTasks: [], running: true });
    let last = performance.now();
    const tick = (now) => {
      if (!b.running) return;
      b.deltas.push(now - last);
      last = now;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    try {
      b.observer = new PerformanceObserver((list) => {
        for (const e of list.getEntries()) b.longTasks.push(e.duration);
      });
      b.observer.observe({ type: 'longtask', buffered: false });
    } catch {
      // Long-task records are optional; frame deltas are the main figure.
    }
  })()`);
}

async function stopFrameRecorder(page: Page): Promise<{ deltas: number[]; longTasks: number[] }> {
  return page.evaluate(() => {
    const b = (window as any).__bench;
    b.running = false;
    b.observer?.disconnect();
    return { deltas: b.deltas.slice(1), longTasks: b.longTasks };
  });
}

/** The element that scrolls the message rows. */
const SCROLLER = `(() => {
  let el = document.querySelector('.message-row');
  while (el && !(el.scrollHeight > el.clientHeight + 1 && /(auto|scroll)/.test(getComputedStyle(el).overflowY))) el = el.parentElement;
  return el;
})()`;

async function heap(page: Page) {
  const cdp = await page.createCDPSession();
  await cdp.send('HeapProfiler.collectGarbage');
  const usage = (await cdp.send('Runtime.getHeapUsage')) as { usedSize: number; totalSize: number };
  await cdp.detach();
  return { usedMiB: Math.round((usage.usedSize / 1048576) * 10) / 10, totalMiB: Math.round((usage.totalSize / 1048576) * 10) / 10 };
}

const dataDir = await mkdtemp(path.join(tmpdir(), 'vesmoro-bench-timeline-'));
let service = await startService({ port: PORT, demoData: true, dataDir, webRoot: path.join(BUILD, 'client-dist') });
// Our own launch with the tests' flags: page calls here may run for minutes, past puppeteer's default call timeout.
const profile = await mkdtemp(path.join(tmpdir(), 'vesmoro-bench-chromium-'));
const chromium = await puppeteer.launch({
  executablePath: CHROMIUM,
  headless: false, // the flag list carries --headless itself
  protocolTimeout: 0,
  args: [...CHROMIUM_FLAGS, '--enable-precise-memory-info', `--user-data-dir=${profile}`],
});
const browser = {
  browser: chromium,
  close: async () => {
    await chromium.close().catch(() => undefined);
    await rm(profile, { recursive: true, force: true });
  },
};
let cleaned: Promise<void> | null = null;
const cleanup = () =>
  (cleaned ??= (async () => {
    await browser.close();
    await service.stop();
    await rm(dataDir, { recursive: true, force: true });
  })());
// An interrupted run still leaves no browser, service or data folder behind.
for (const signal of ['SIGINT', 'SIGTERM'] as const) process.once(signal, () => void cleanup().finally(() => process.exit(130)));
try {
  const alice = await loginUser(service, 'alice', 'vesmoro-demo');
  const servers = await api(service, 'GET', '/servers', undefined, alice.accessToken);
  const serverId = servers.body[0].id;
  const created = await api(service, 'POST', `/servers/${serverId}/channels`, { name: CHANNEL, type: 'text', topic: null, categoryId: null }, alice.accessToken);
  const members = await api(service, 'GET', `/servers/${serverId}/members`, undefined, alice.accessToken);
  const authors = (Array.isArray(members.body) ? members.body : members.body.members).map((m: any) => m.userId).slice(0, 3);
  await service.stop();
  const seedStart = performance.now();
  seed(path.join(dataDir, 'vesmoro.db'), created.body.id, authors);
  const seedMs = performance.now() - seedStart;
  service = await startService({ port: PORT, dataDir, webRoot: path.join(BUILD, 'client-dist') });

  const page = await browser.browser.newPage();
  await page.setViewport({ width: 1440, height: 900 });
  await signIn(page);
  const heapBefore = await heap(page);

  // Switch: from the click on the channel to the newest message on screen.
  const switchMs = await page.evaluate(async (name, last) => {
    const row = [...document.querySelectorAll<HTMLElement>('.channel-item')].find((e) => e.querySelector('.channel-item-name')?.textContent?.trim() === name)!;
    const t0 = performance.now();
    row.click();
    for (;;) {
      await new Promise((r) => requestAnimationFrame(r));
      if ([...document.querySelectorAll('.message-row')].some((r) => r.textContent?.includes(last))) return performance.now() - t0;
      if (performance.now() - t0 > 30000) return -1;
    }
  }, CHANNEL, `Message ${String(COUNT - 1).padStart(5, '0')}`);

  // Page the whole history in the way a reader does: scrolled to the top, the timeline loads the page before.
  await startFrameRecorder(page);
  const loadStart = performance.now();
  const first = 'Message 00000';
  let pages = 0;
  for (;;) {
    const done = await page.evaluate((f) => [...document.querySelectorAll('.message-row')].some((r) => r.textContent?.includes(f)), first);
    if (done) break;
    await page.evaluate(`(${SCROLLER}).scrollTop = 0`);
    await new Promise((r) => setTimeout(r, 60));
    pages += 1;
    if (pages % 100 === 0) console.error(`[bench] ${pages} scrolls to the top, ${Math.round((performance.now() - loadStart) / 1000)} s`);
    if (performance.now() - loadStart > 30 * 60_000) throw new Error('history did not load within 30 minutes');
  }
  const loadMs = performance.now() - loadStart;
  const loading = await stopFrameRecorder(page);
  const rowsLoaded = await page.evaluate(() => document.querySelectorAll('.message-row').length);
  const heapLoaded = await heap(page);

  // Scroll the whole history from top to bottom at a fast wheel's pace, one step per frame.
  await startFrameRecorder(page);
  // In slices of 200 frames: one long page call would outlast the DevTools protocol's call timeout.
  const scrollStart = performance.now();
  await page.evaluate(`(${SCROLLER}).scrollTop = 0`);
  let steps = 0;
  let slice = { n: 0, done: false, height: 0, rows: 0 };
  while (!slice.done) {
    slice = await page.evaluate(`(async () => {
      const el = ${SCROLLER};
      let n = 0;
      while (n < 200 && el.scrollTop + el.clientHeight < el.scrollHeight - 2) {
        el.scrollTop += 240;
        n += 1;
        await new Promise((r) => requestAnimationFrame(r));
      }
      return { n, done: el.scrollTop + el.clientHeight >= el.scrollHeight - 2, height: el.scrollHeight, rows: document.querySelectorAll('.message-row').length };
    })()`) as { n: number; done: boolean; height: number; rows: number };
    steps += slice.n;
    if (steps % 1000 === 0) console.error(`[bench] scrolled ${steps} steps of 240 px, ${Math.round((performance.now() - scrollStart) / 1000)} s`);
    if (slice.n === 0) break;
  }
  const scroll = { ms: performance.now() - scrollStart, steps, height: slice.height, domRows: slice.rows };
  const scrolling = await stopFrameRecorder(page);
  const heapEnd = await heap(page);
  const memory = await page.evaluate(() => (performance as any).memory?.usedJSHeapSize ?? null);

  const figures = {
    when: new Date().toISOString(),
    messages: COUNT,
    // The machine is shared: frame times mean little without how busy it was.
    loadAverage1m: Math.round(loadavg()[0]! * 10) / 10,
    seedMs: Math.round(seedMs),
    switchToChannelMs: Math.round(switchMs * 10) / 10,
    historyLoad: { ms: Math.round(loadMs), scrollsToTop: pages, rowsInDomAfterLoad: rowsLoaded, ...stats(loading.deltas), longTasks: loading.longTasks.length, longTaskMaxMs: Math.max(0, ...loading.longTasks) },
    scrollThrough: { ms: Math.round(scroll.ms), steps: scroll.steps, contentHeightPx: scroll.height, rowsInDom: scroll.domRows, ...stats(scrolling.deltas), longTasks: scrolling.longTasks.length, longTaskMaxMs: Math.max(0, ...scrolling.longTasks) },
    heap: { beforeSwitch: heapBefore, afterHistoryLoad: heapLoaded, afterScroll: heapEnd, performanceMemoryUsedMiB: memory === null ? null : Math.round((memory / 1048576) * 10) / 10 },
  };
  await mkdir(path.dirname(OUT), { recursive: true });
  await writeFile(OUT, JSON.stringify(figures, null, 2) + '\n');
  console.log(JSON.stringify(figures, null, 2));
  console.log(`figures written to ${OUT}`);
} finally {
  await cleanup();
}
