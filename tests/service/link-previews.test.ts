// Link previews against the running service and pages this test serves on
// loopback: refused without --allow-private-fetch, read with it; markup in
// tags comes back as plain text; redirects, errors, slow and large pages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { api, registerUser, startService, type RunningService, type SignedIn } from '../support/service.ts';

let open: RunningService;
let guarded: RunningService;
let openUser: SignedIn;
let guardedUser: SignedIn;
let pages: http.Server;
let origin: string;
const hanging: http.ServerResponse[] = [];

const PAGE = `<!doctype html><html><head>
  <title>Fallback title</title>
  <meta property="og:title" content="<script>alert('x')</script> &amp; friends">
  <meta property="og:description" content="A page   about &quot;previews&quot;.">
  <meta property="og:site_name" content="Loopback News">
  <meta property="og:image" content="/img/cover.png">
</head><body>Hello</body></html>`;

before(async () => {
  pages = http.createServer((req, res) => {
    const html = (body: string) => res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(body);
    switch (req.url) {
      case '/page': return html(PAGE);
      case '/hop': return res.writeHead(302, { location: '/page' }).end();
      case '/loop': return res.writeHead(302, { location: '/loop' }).end();
      case '/missing': return res.writeHead(404).end('nope');
      case '/file': return res.writeHead(200, { 'content-type': 'application/pdf' }).end('%PDF');
      case '/empty': return html('<html><head></head><body>nothing</body></html>');
      case '/slow': hanging.push(res); return; // never answers
      case '/big': {
        // 3 MiB of body after the head: the preview comes from the first MiB.
        res.writeHead(200, { 'content-type': 'text/html' });
        res.write('<html><head><meta property="og:title" content="Big page"></head><body>');
        res.end('x'.repeat(3 * 1024 * 1024));
        return;
      }
      default: res.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => pages.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${(pages.address() as AddressInfo).port}`;
  [open, guarded] = await Promise.all([startService({ extraArgs: ['--allow-private-fetch'] }), startService()]);
  openUser = await registerUser(open, 'previewer');
  guardedUser = await registerUser(guarded, 'guarded');
});

after(async () => {
  for (const res of hanging) res.destroy();
  await Promise.all([open?.stop(), guarded?.stop()]);
  pages?.closeAllConnections();
  await new Promise((resolve) => pages?.close(resolve));
});

const resolveOn = (svc: RunningService, who: SignedIn, url: unknown) =>
  api(svc, 'POST', '/link-previews/resolve', { url }, who.accessToken);

test('loopback and other private pages are refused unless the service allows them', async () => {
  for (const url of [`${origin}/page`, `${origin.replace('127.0.0.1', 'localhost')}/page`, 'http://[::1]:9/', 'http://10.0.0.1/', 'http://169.254.169.254/latest/']) {
    const res = await resolveOn(guarded, guardedUser, url);
    assert.equal(res.status, 400, url);
    assert.equal(res.body.code, 'links.address_refused', url);
  }
});

test('a page is read into a preview whose texts are plain data, markup included', async () => {
  const res = await resolveOn(open, openUser, `${origin}/page`);
  assert.equal(res.status, 200, JSON.stringify(res.body));
  assert.deepEqual(res.body, {
    url: `${origin}/page`,
    title: "<script>alert('x')</script> & friends",
    description: 'A page about "previews".',
    siteName: 'Loopback News',
    imageUrl: `${origin}/img/cover.png`,
  });
  // Through a redirect the preview keeps the address the user wrote.
  const hop = await resolveOn(open, openUser, `${origin}/hop`);
  assert.equal(hop.status, 200);
  assert.equal(hop.body.url, `${origin}/hop`);
  assert.equal(hop.body.siteName, 'Loopback News');
  const big = await resolveOn(open, openUser, `${origin}/big`);
  assert.equal(big.status, 200);
  assert.equal(big.body.title, 'Big page');
});

test('bad addresses, failing pages and pages without a preview get their own codes', async () => {
  const cases: [unknown, number, string][] = [
    ['ftp://example.com/file', 400, 'links.url_invalid'],
    ['javascript:alert(1)', 400, 'links.url_invalid'],
    [42, 400, 'links.url_invalid'],
    [`${origin}/missing`, 502, 'links.fetch_failed'],
    [`${origin}/loop`, 502, 'links.too_many_redirects'],
    [`${origin}/file`, 422, 'links.content_unsupported'],
    [`${origin}/empty`, 422, 'links.preview_empty'],
    ['http://127.0.0.1:1/', 502, 'links.fetch_failed'], // nothing listens there
    [`${origin}/slow`, 504, 'links.fetch_timeout'],
  ];
  for (const [url, status, code] of cases) {
    const res = await resolveOn(open, openUser, url);
    assert.equal(res.status, status, `${url}: ${JSON.stringify(res.body)}`);
    assert.equal(res.body.code, code, String(url));
  }
});
