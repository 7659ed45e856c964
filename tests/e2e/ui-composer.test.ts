// The composer in Debian's Chromium against the real local service: Alice
// (owner) and Carol (no role) in two browser contexts, each test in a channel
// of its own so what one test sends never shows in another.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer, type Server } from 'node:http';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Browser, ElementHandle, Page } from 'puppeteer-core';
import { launchBrowser, signInToApp, type LaunchedBrowser } from '../support/browser.ts';
import { api, loginUser, startService, type RunningService, type SignedIn } from '../support/service.ts';

const BUILD = process.env.VESMORO_BUILD_DIR ?? '';
const WEB_ROOT = path.join(BUILD, 'client-dist');
const PORT = Number(new URL(process.env.VESMORO_API_ORIGIN ?? 'http://127.0.0.1:5080').port);
const DEMO_PASSWORD = 'vesmoro-demo';
// A 1×1 PNG, enough for the service to take it as an image.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

const run: {
  service?: RunningService;
  browser?: LaunchedBrowser;
  pages?: Server;
  files?: string;
  alice?: { page: Page; auth: SignedIn };
  carol?: { page: Page; auth: SignedIn };
  serverId?: string;
  dialogs: string[];
  pageErrors: string[];
} = { dialogs: [], pageErrors: [] };

/** A small web page with Open Graph tags; the title carries markup that must stay text. */
function servePages(): Promise<{ server: Server; origin: string }> {
  const html = `<!doctype html><html><head>
<meta property="og:title" content="&lt;script&gt;window.__pwned=1&lt;/script&gt;Launch notes">
<meta property="og:description" content="Everything about the launch">
<meta property="og:site_name" content="Test Pages">
<title>fallback</title></head><body>hello</body></html>`;
  const server = createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(html);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    const address = server.address() as { port: number };
    resolve({ server, origin: `http://127.0.0.1:${address.port}` });
  }));
}

async function openAs(browser: Browser, username: string): Promise<{ page: Page; auth: SignedIn }> {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.on('pageerror', (e) => run.pageErrors.push(`${username}: ${(e as Error).message}`));
  page.on('dialog', (d) => {
    run.dialogs.push(d.message());
    void d.dismiss();
  });
  await signInToApp(page, `http://127.0.0.1:${PORT}`, username, DEMO_PASSWORD);
  return { page, auth: await loginUser(run.service!, username, DEMO_PASSWORD) };
}

before(async () => {
  run.service = await startService({ port: PORT, demoData: true, webRoot: WEB_ROOT, extraArgs: ['--allow-private-fetch'] });
  run.browser = await launchBrowser();
  run.files = await mkdtemp(path.join(tmpdir(), 'vesmoro-composer-'));
  run.alice = await openAs(run.browser.browser, 'alice');
  run.carol = await openAs(run.browser.browser, 'carol');
  const servers = await api(run.service, 'GET', '/servers', undefined, run.alice.auth.accessToken);
  run.serverId = servers.body[0].id;
});

after(async () => {
  await run.browser?.close();
  await run.service?.stop();
  await new Promise<void>((resolve) => (run.pages ? run.pages.close(() => resolve()) : resolve()));
  if (run.files) await rm(run.files, { recursive: true, force: true });
});

/** A fresh text channel made by Alice, opened in both browsers. */
async function channelForTest(name: string, patch: Record<string, unknown> = {}): Promise<string> {
  const created = await api(run.service!, 'POST', `/servers/${run.serverId}/channels`, { name, type: 'text', topic: null, categoryId: null }, run.alice!.auth.accessToken);
  assert.ok(created.status < 300, `channel create answered ${created.status}`);
  const id: string = created.body.id;
  if (Object.keys(patch).length > 0) {
    const patched = await api(run.service!, 'PATCH', `/servers/${run.serverId}/channels/${id}`, { name, topic: null, ...patch }, run.alice!.auth.accessToken);
    assert.ok(patched.status < 300, `channel update answered ${patched.status} ${JSON.stringify(patched.body)}`);
  }
  for (const { page } of [run.alice!, run.carol!]) {
    await page.waitForFunction((n) => [...document.querySelectorAll('.channel-item-name')].some((e) => e.textContent?.trim() === n), { timeout: 15000 }, name);
    await page.evaluate((n) => {
      [...document.querySelectorAll<HTMLElement>('.channel-item')].find((e) => e.querySelector('.channel-item-name')?.textContent?.trim() === n)?.click();
    }, name);
    await page.waitForSelector(`.composer[data-channel-id="${id}"] .mention-editor-input`, { timeout: 15000 });
  }
  return id;
}

const editor = (id: string) => `.composer[data-channel-id="${id}"] .mention-editor-input`;

async function messages(channelId: string, token: string): Promise<any[]> {
  const answer = await api(run.service!, 'GET', `/channels/${channelId}/messages`, undefined, token);
  assert.equal(answer.status, 200);
  return answer.body.messages;
}

async function waitFor<T>(what: string, probe: () => Promise<T | null | undefined | false>, timeout = 15000): Promise<T> {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 150));
  }
}

describe('message composer', { concurrency: false }, () => {
  test('a mention picked from the suggestions reaches the other user as a mention', async () => {
    const id = await channelForTest('mentions');
    const { page } = run.alice!;
    await page.click(editor(id));
    await page.keyboard.type('hey @ca');
    await page.waitForFunction(() => [...document.querySelectorAll('.composer-suggestion-name')].some((e) => e.textContent === 'Carol'));
    assert.equal(await page.$eval('.composer-suggestions', (e) => e.getAttribute('aria-label')), 'Etiketleme önerileri');
    await page.keyboard.press('Enter');
    assert.equal(await page.$eval(editor(id), (e) => (e as HTMLTextAreaElement).value), 'hey @Carol ');
    await page.keyboard.type('look at this');
    await page.keyboard.press('Enter');
    await page.waitForFunction((sel) => (document.querySelector(sel) as HTMLTextAreaElement).value === '', {}, editor(id));

    const carolId = run.carol!.auth.user.id;
    const [sent] = await waitFor('the message', async () => {
      const list = await messages(id, run.carol!.auth.accessToken);
      return list.length > 0 ? list : null;
    });
    assert.equal(sent.content, `hey <@${carolId}> look at this`);
    // The service counts it as Carol being mentioned: she gets a tag notification for it.
    const tagged = await waitFor('the mention notification', async () => {
      const answer = await api(run.service!, 'GET', '/notifications', undefined, run.carol!.auth.accessToken);
      const list = Array.isArray(answer.body) ? answer.body : (answer.body?.notifications ?? answer.body?.items ?? []);
      return list.find((n: any) => n.messageId === sent.id);
    });
    assert.equal(tagged.type, 'user_tagged');
    // Carol's timeline shows it as a mention pill with her name.
    await run.carol!.page.waitForFunction(
      (cid) => [...document.querySelectorAll(`[data-channel-id="${cid}"] .message-row .mention-pill`)].some((e) => e.textContent === '@Carol'),
      { timeout: 15000 },
      id,
    );
  });

  test('a poll is created in the dialog and voted on by both', async () => {
    const id = await channelForTest('polls');
    const { page } = run.alice!;
    await page.click(`.composer[data-channel-id="${id}"] [aria-label="Add to message"]`);
    const pollItem = await page.waitForSelector('.composer-add-menu .composer-menu-item:nth-child(2)');
    assert.equal(await pollItem!.evaluate((e) => e.textContent?.trim()), '▤Create poll');
    await pollItem!.click();
    await page.waitForSelector('input[name="pollQuestion"]');
    await page.type('input[name="pollQuestion"]', 'Tea or coffee?');
    await page.type('input[name="pollOption1"]', 'Tea');
    await page.type('input[name="pollOption2"]', 'tea');
    // Options that differ only in case cannot be sent.
    assert.equal(await page.$eval('.poll-composer-modal button[type="submit"]', (b) => (b as HTMLButtonElement).disabled), true);
    await page.click('input[name="pollOption2"]', { count: 3 });
    await page.keyboard.type('Coffee');
    await page.click('.poll-composer-modal button[type="submit"]');
    await page.waitForFunction(() => !document.querySelector('.poll-composer-modal'));

    const vote = async (p: Page, label: string) => {
      await p.waitForFunction((l) => [...document.querySelectorAll('.message-poll-option')].some((o) => o.textContent?.includes(l)), { timeout: 15000 }, label);
      await p.evaluate((l) => [...document.querySelectorAll<HTMLElement>('.message-poll-option')].find((o) => o.textContent?.includes(l))?.click(), label);
    };
    await vote(page, 'Tea');
    await vote(run.carol!.page, 'Coffee');
    for (const p of [page, run.carol!.page])
      await p.waitForFunction(() => document.querySelector('.message-poll-footer')?.textContent === '2 voters', { timeout: 15000 });
    const [poll] = await messages(id, run.alice!.auth.accessToken);
    assert.equal(poll.content, '');
    assert.equal(poll.poll.question, 'Tea or coffee?');
    assert.deepEqual(poll.poll.options.map((o: any) => [o.label, o.voteCount]), [['Tea', 1], ['Coffee', 1]]);
  });

  test('an image and a file are attached, uploaded and shown to the other user', async () => {
    const id = await channelForTest('files');
    const { page } = run.alice!;
    const image = path.join(run.files!, 'dot.png');
    const notes = path.join(run.files!, 'notes.txt');
    await writeFile(image, PNG);
    await writeFile(notes, 'meeting notes\n');
    const input = (await page.$(`.composer[data-channel-id="${id}"] .composer-file-input`)) as ElementHandle<HTMLInputElement>;
    await input.uploadFile(image, notes);
    await page.waitForFunction(() => document.querySelectorAll('.composer-attachment').length === 2);
    assert.ok(await page.$('.composer-attachment[data-file-name="dot.png"] img'), 'the image has a local preview');
    await page.click(editor(id));
    await page.keyboard.type('two files');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelectorAll('.composer-attachment').length === 0, { timeout: 15000 });

    const [sent] = await waitFor('the message with files', async () => {
      const list = await messages(id, run.carol!.auth.accessToken);
      return list.length > 0 ? list : null;
    });
    assert.deepEqual(sent.attachments.map((a: any) => [a.fileName, a.contentType]), [['dot.png', 'image/png'], ['notes.txt', 'text/plain']]);
    const access = await api(run.service!, 'GET', `/channels/${id}/messages/${sent.id}/attachments/${sent.attachments[1].id}/access-url`, undefined, run.carol!.auth.accessToken);
    const stored = await fetch(new URL(access.body.url, run.service!.origin));
    assert.equal(await stored.text(), 'meeting notes\n');

    const carol = run.carol!.page;
    await carol.waitForSelector('.message-attachments .attachment-image img', { timeout: 15000 });
    await carol.waitForFunction(() => [...document.querySelectorAll('.attachment-file .attachment-name')].some((e) => e.textContent === 'notes.txt'), { timeout: 15000 });
  });

  test('a link preview resolves from a served page, shows its title as text and can be dismissed', async () => {
    const pages = await servePages();
    run.pages = pages.server;
    const id = await channelForTest('links');
    const { page } = run.alice!;
    await page.click(editor(id));
    await page.keyboard.type(`read ${pages.origin}/launch.html now`);
    const title = '<script>window.__pwned=1</script>Launch notes';
    await page.waitForFunction((t) => document.querySelector('.composer-link-preview .link-preview-title')?.textContent === t, { timeout: 15000 }, title);
    await page.keyboard.press('Enter');

    const carol = run.carol!.page;
    await carol.waitForFunction((t) => [...document.querySelectorAll('.link-preview-title')].some((e) => e.textContent === t), { timeout: 15000 }, title);
    for (const p of [page, carol]) {
      assert.equal(await p.evaluate(() => (window as any).__pwned), undefined);
      assert.equal(await p.evaluate(() => document.querySelectorAll('.link-preview-card script, .composer script').length), 0);
    }
    const [withPreview] = await messages(id, run.carol!.auth.accessToken);
    assert.equal(withPreview.linkPreview.title, title);

    // Dismissed: the next message goes without a preview.
    await page.click(editor(id));
    await page.keyboard.type(`again ${pages.origin}/other.html`);
    await page.waitForSelector('.composer-link-preview .link-preview-card:not(.is-loading)', { timeout: 15000 });
    await page.click('.composer-link-preview [aria-label="Hide link preview"]');
    assert.equal(await page.$('.composer-link-preview'), null);
    await page.click(editor(id));
    await page.keyboard.press('Enter');
    const list = await waitFor('the second message', async () => {
      const l = await messages(id, run.carol!.auth.accessToken);
      return l.length === 2 ? l : null;
    });
    assert.equal(list[1].linkPreview, null);
    assert.deepEqual(run.dialogs, []);
  });

  test('a slowmode channel sends, shows the service\'s refusal with its seconds and puts the text back', async () => {
    const id = await channelForTest('slow', { slowmodeSeconds: 30 });
    const { page } = run.carol!;
    await page.click(editor(id));
    await page.keyboard.type('first');
    await page.keyboard.press('Enter');
    const text = await page.waitForSelector('.composer-notice.is-slowmode', { timeout: 15000 });
    assert.match((await text!.evaluate((e) => e.textContent)) ?? '', /^Slowmode is on\. Try again in (30|29|28) seconds\.$/);
    await page.keyboard.type('second');
    // The countdown is a hint: the send goes to the service, which refuses it.
    assert.equal(await page.$eval(`.composer[data-channel-id="${id}"] .composer-send-button`, (b) => (b as HTMLButtonElement).disabled), false);
    await page.keyboard.press('Enter');
    await page.waitForFunction(
      () => [...document.querySelectorAll('.toast-card.is-error')].some((t) => /Slowmode is on\. Try again in \d+ seconds\./.test(t.textContent ?? '')),
      { timeout: 15000 },
    );
    await page.waitForFunction((sel) => (document.querySelector(sel) as HTMLTextAreaElement).value === 'second', {}, editor(id));
    assert.equal((await messages(id, run.carol!.auth.accessToken)).length, 1);
    // Alice owns the server: slowmode does not hold her.
    await run.alice!.page.click(editor(id));
    await run.alice!.page.keyboard.type('owner speaking');
    await run.alice!.page.keyboard.press('Enter');
    await run.alice!.page.waitForFunction((sel) => (document.querySelector(sel) as HTMLTextAreaElement).value === '', {}, editor(id));
    assert.equal(await run.alice!.page.$('.composer-notice.is-slowmode'), null);
    assert.deepEqual(run.pageErrors, []);
  });
});
