// The service as a process: persistence across restarts and crashes, bad
// requests answered with codes, CORS for the app's origins, the web root and
// the data folder's secrets.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdtemp, mkdir, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import http from 'node:http';
import path from 'node:path';
import { api, loginUser, registerUser, startService, type RunningService } from '../support/service.ts';

/** GET with the target sent byte for byte. */
function rawGet(origin: string, target: string): Promise<string> {
  const { hostname, port } = new URL(origin);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: hostname, port, path: target, method: 'GET' }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c) => (text += c));
      res.on('end', () => resolve(text));
    });
    req.on('error', reject);
    req.end();
  });
}

let svc: RunningService;
before(async () => {
  svc = await startService();
});
after(async () => {
  await svc?.stop();
});

test('data and signing secrets survive a restart', async () => {
  const u = await registerUser(svc, 'persist');
  await api(svc, 'PATCH', '/users/me', { aboutMe: 'still here' }, u.accessToken);
  const secrets = await stat(path.join(svc.dataDir, 'secrets.json'));
  assert.equal(secrets.mode & 0o777, 0o600);

  await svc.restart();
  // The access token issued before the restart still verifies: the key was kept.
  const me = await api(svc, 'GET', '/users/me', undefined, u.accessToken);
  assert.equal(me.status, 200);
  assert.equal(me.body.aboutMe, 'still here');
  const again = await loginUser(svc, u.user.username, u.password);
  assert.equal(again.user.id, u.user.id);
  assert.equal((await api(svc, 'POST', '/auth/refresh', { token: u.refreshToken })).status, 200);
});

test('a process killed in the middle of writes leaves a consistent database', async () => {
  const crash = await startService();
  try {
    const owner = await registerUser(crash, 'crash');
    const confirmed: string[] = [];
    let writes = 0;
    const running = Array.from({ length: 4 }, async () => {
      for (;;) {
        const text = `about ${writes++}`;
        const res = await api(crash, 'PATCH', '/users/me', { aboutMe: text }, owner.accessToken).catch(() => null);
        if (!res) return;
        if (res.status === 200) confirmed.push(text);
      }
    });
    let loginsConfirmed = 0;
    let loginsTried = 0;
    const logins = Array.from({ length: 3 }, async () => {
      for (;;) {
        loginsTried++;
        const res = await api(crash, 'POST', '/auth/login', { identifier: owner.user.username, password: owner.password }).catch(() => null);
        if (!res) return;
        if (res.status === 200) loginsConfirmed++;
      }
    });
    // Kill once writes of both kinds have been answered (a slow machine takes longer).
    const until = Date.now() + 30000;
    while ((confirmed.length < 10 || loginsConfirmed < 2) && Date.now() < until) await new Promise((r) => setTimeout(r, 50));
    await crash.kill();
    await Promise.all([...running, ...logins]);
    assert.ok(confirmed.length >= 10, `only ${confirmed.length} writes confirmed`);

    const check = execFileSync('sqlite3', [path.join(crash.dataDir, 'vesmoro.db'), 'PRAGMA integrity_check;']).toString();
    assert.equal(check.trim(), 'ok');

    await crash.restart();
    const me = await api(crash, 'GET', '/users/me', undefined, owner.accessToken);
    assert.equal(me.status, 200);
    // The stored text is one that was written, whole.
    const last = me.body.aboutMe as string;
    assert.ok(/^about \d+$/.test(last) && Number(last.split(' ')[1]) < writes, last);
    // Every answered sign-in made a session that is still there.
    const sessions = await api(crash, 'GET', '/auth/sessions', undefined, owner.accessToken);
    assert.ok(loginsConfirmed > 0);
    assert.ok(sessions.body.length >= loginsConfirmed + 1, `${sessions.body.length} sessions, ${loginsConfirmed} confirmed`);
    assert.ok(sessions.body.length <= loginsTried + 1);
    assert.equal((await loginUser(crash, owner.user.email, owner.password)).user.id, owner.user.id);
  } finally {
    await crash.stop();
  }
});

test('bad requests are answered 4xx with a code, change nothing and the service keeps serving', async () => {
  const u = await registerUser(svc, 'bad');
  const other = await registerUser(svc, 'otherbad');
  const t = u.accessToken;
  const sessions = await api(svc, 'GET', '/auth/sessions', undefined, other.accessToken);
  const foreignSession = sessions.body[0].id;
  const before = await api(svc, 'GET', '/users/me', undefined, t);

  const cases: [string, string, string, unknown, string | undefined, number, string][] = [
    ['malformed JSON', 'PATCH', '/users/me', '{"aboutMe": ', t, 400, 'common.request_invalid'],
    ['array body', 'PATCH', '/users/me', '[1,2]', t, 400, 'common.request_invalid'],
    ['wrong type', 'PATCH', '/users/me', { displayName: 5 }, t, 400, 'common.request_invalid'],
    ['wrong type (bool)', 'PATCH', '/users/me', { allowDirectMessagesFromNonFriends: 'yes' }, t, 400, 'common.request_invalid'],
    ['oversized body', 'PATCH', '/users/me', JSON.stringify({ aboutMe: 'x'.repeat(2 * 1024 * 1024) }), t, 413, 'common.payload_too_large'],
    ['login: malformed', 'POST', '/auth/login', '{', undefined, 400, 'common.request_invalid'],
    ['login: wrong types', 'POST', '/auth/login', { identifier: ['a'], password: 1 }, undefined, 400, 'auth.credential_required'],
    ['register: wrong types', 'POST', '/auth/register', { username: {}, email: 1 }, undefined, 400, 'auth.username_invalid'],
    ['no token', 'GET', '/users/me', undefined, undefined, 401, 'auth.authentication_required'],
    ['garbage token', 'GET', '/users/me', undefined, 'abc.def.ghi', 401, 'auth.authentication_required'],
    ['unknown session id', 'DELETE', `/auth/sessions/${randomUUID()}`, undefined, t, 404, 'auth.session_not_found'],
    ["someone else's session", 'DELETE', `/auth/sessions/${foreignSession}`, undefined, t, 404, 'auth.session_not_found'],
    ['unknown user to ban', 'PUT', `/admin/users/${randomUUID()}/platform-ban`, {}, t, 403, 'auth.platform_admin_required'],
    ['not a uuid', 'PUT', '/admin/users/not-a-uuid/platform-ban', {}, t, 404, 'common.not_found'],
    ['unknown route', 'GET', '/no/such/thing', undefined, t, 404, 'common.not_found'],
    ['wrong method', 'DELETE', '/users/me', undefined, t, 405, 'common.method_not_allowed'],
    ['avatar: unknown object', 'POST', '/users/me/avatar/complete', { objectKey: `avatars/${randomUUID()}` }, t, 400, 'storage.upload_invalid'],
    ['avatar: wrong type', 'POST', '/users/me/avatar/complete', { objectKey: 7 }, t, 400, 'storage.upload_invalid'],
  ];
  for (const [why, method, p, body, token, status, code] of cases) {
    const res = await api(svc, method, p, body, token);
    assert.equal(res.status, status, why);
    assert.equal(res.body?.code, code, why);
  }
  const after = await api(svc, 'GET', '/users/me', undefined, t);
  assert.deepEqual(after.body, before.body);
  assert.equal((await api(svc, 'GET', '/users/me', undefined, other.accessToken)).status, 200);
  assert.equal((await api(svc, 'GET', '/auth/sessions', undefined, other.accessToken)).body.length, 1);
});

test('CORS answers the app origins with credentials and nobody else', async () => {
  for (const origin of ['vesmoro-app://app', 'http://127.0.0.1:5173', 'http://localhost:5173']) {
    const pre = await fetch(`${svc.origin}/api/auth/login`, {
      method: 'OPTIONS',
      headers: { origin, 'access-control-request-method': 'POST', 'access-control-request-headers': 'content-type,x-refresh-token' },
    });
    assert.equal(pre.status, 204, origin);
    assert.equal(pre.headers.get('access-control-allow-origin'), origin);
    assert.equal(pre.headers.get('access-control-allow-credentials'), 'true');
    assert.match(pre.headers.get('access-control-allow-headers') ?? '', /x-refresh-token/);
    const res = await fetch(`${svc.origin}/api/legal/catalog`, { headers: { origin } });
    assert.equal(res.headers.get('access-control-allow-origin'), origin);
  }
  const foreign = await fetch(`${svc.origin}/api/legal/catalog`, { headers: { origin: 'https://evil.example' } });
  assert.equal(foreign.headers.get('access-control-allow-origin'), null);
});

test('the web root serves the client with an index fallback and never leaves its folder', async () => {
  const root = await mkdtemp(path.join(tmpdir(), 'vesmoro-web-'));
  await mkdir(path.join(root, 'assets'));
  await writeFile(path.join(root, 'index.html'), '<!doctype html><title>client</title>');
  await writeFile(path.join(root, 'assets', 'app.js'), 'console.log(1)');
  const web = await startService({ webRoot: root, extraArgs: ['--allow-origin', 'http://example.test'] });
  try {
    const index = await fetch(`${web.origin}/`);
    assert.equal(index.status, 200);
    assert.match(index.headers.get('content-type')!, /text\/html/);
    assert.match(await index.text(), /client/);
    assert.match(await (await fetch(`${web.origin}/channels/some/route`)).text(), /client/);
    const js = await fetch(`${web.origin}/assets/app.js`);
    assert.match(js.headers.get('content-type')!, /javascript/);
    assert.equal((await fetch(`${web.origin}/assets/missing.js`)).status, 404);
    // fetch() would normalise the dots away; send the raw target.
    for (const target of ['/../../../../etc/passwd', '/%2e%2e/%2e%2e/%2e%2e/etc/passwd', '/assets/..%2f..%2f..%2fetc%2fpasswd']) {
      const body = await rawGet(web.origin, target);
      assert.ok(!body.includes('root:'), target);
    }
    const api404 = await fetch(`${web.origin}/api/nothing`);
    assert.equal(api404.status, 404);
    assert.equal((await api404.json()).code, 'common.not_found');
    const extra = await fetch(`${web.origin}/api/legal/catalog`, { headers: { origin: 'http://example.test' } });
    assert.equal(extra.headers.get('access-control-allow-origin'), 'http://example.test');
  } finally {
    await web.stop();
    await rm(root, { recursive: true, force: true });
  }
});

test('prints exactly one listening line and refuses bad command lines', async () => {
  await registerUser(svc, 'quiet');
  const lines = svc.output().split('\n').filter(Boolean);
  assert.equal(lines.length, 1);
  assert.equal(lines[0], `listening on ${svc.origin}`);
  const binary = path.join(process.env.VESMORO_BUILD_DIR!, 'service', 'vesmoro-service');
  assert.match(execFileSync(binary, ['--help']).toString(), /--access-token-ttl/);
  for (const args of [['--listen', 'nope'], ['--access-token-ttl', '-1'], ['--what']]) {
    assert.throws(() => execFileSync(binary, args, { stdio: 'pipe' }), JSON.stringify(args));
  }
});
