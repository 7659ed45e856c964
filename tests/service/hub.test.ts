// The realtime hub against the running service: the official SignalR client
// negotiates and connects with a bearer token, invokes methods and is refused
// without a valid token; the raw protocol is checked with a plain WebSocket
// (the `ws` package that the SignalR client itself runs on in Node).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { randomUUID } from 'node:crypto';
import * as signalR from '@microsoft/signalr';
// @ts-ignore -- `ws` ships without types; it is the SignalR client's own transport in Node.
import WebSocket from 'ws';
import { api, loginUser, registerUser, startService, type RunningService, type SignedIn } from '../support/service.ts';

let svc: RunningService;
let admin: SignedIn;
before(async () => {
  svc = await startService();
  admin = await registerUser(svc, 'admin'); // the first account administers the platform
});
after(async () => {
  await svc?.stop();
});

function connect(token: string, options: Partial<signalR.IHttpConnectionOptions> = {}): signalR.HubConnection {
  return new signalR.HubConnectionBuilder()
    .withUrl(`${svc.origin}/hubs/chat`, { accessTokenFactory: () => token, ...options })
    .configureLogging(signalR.LogLevel.None)
    .build();
}

const RS = '\x1e';

/** A raw hub socket that collects every record it receives. */
async function rawSocket(token: string): Promise<{ ws: WebSocket; records: any[]; next: () => Promise<any> }> {
  const ws = new WebSocket(`${svc.origin.replace('http', 'ws')}/hubs/chat?access_token=${encodeURIComponent(token)}`);
  const records: any[] = [];
  const waiters: ((r: any) => void)[] = [];
  ws.on('message', (data: Buffer) => {
    for (const text of data.toString('utf8').split(RS).filter(Boolean)) {
      const record = JSON.parse(text);
      const waiter = waiters.shift();
      if (waiter) waiter(record);
      else records.push(record);
    }
  });
  await once(ws, 'open');
  const next = () =>
    records.length ? Promise.resolve(records.shift()) : new Promise<any>((resolve) => waiters.push(resolve));
  return { ws, records, next };
}

test('negotiate needs a valid bearer token and offers WebSockets', async () => {
  const none = await fetch(`${svc.origin}/hubs/chat/negotiate?negotiateVersion=1`, { method: 'POST' });
  assert.equal(none.status, 401);
  assert.equal((await none.json()).code, 'auth.authentication_required');
  const ok = await fetch(`${svc.origin}/hubs/chat/negotiate?negotiateVersion=1`, {
    method: 'POST',
    headers: { authorization: `Bearer ${admin.accessToken}` },
  });
  const body = await ok.json();
  assert.equal(body.negotiateVersion, 1);
  assert.equal(typeof body.connectionToken, 'string');
  assert.equal(typeof body.connectionId, 'string');
  assert.deepEqual(body.availableTransports.map((t: any) => t.transport), ['WebSockets']);
});

test('the SignalR client connects with a bearer token and gets completions', async () => {
  const conn = connect(admin.accessToken);
  await conn.start();
  try {
    assert.equal(conn.state, signalR.HubConnectionState.Connected);
    assert.equal(await conn.invoke('Ping'), undefined);
    // A join the domain does not allow fails, and the connection stays usable.
    await assert.rejects(conn.invoke('JoinServer', randomUUID()), /cannot join/);
    await assert.rejects(conn.invoke('NoSuchMethod'), /Unknown hub method/);
    await assert.rejects(conn.invoke('JoinChannel', 1, 2), /argument/);
    // Leaving what was never joined, twice, is fine.
    await conn.invoke('LeaveChannel', randomUUID());
    await conn.invoke('LeaveChannel', randomUUID());
    assert.equal(await conn.invoke('Ping'), undefined);
  } finally {
    await conn.stop();
  }
});

test('skipping negotiation connects straight over WebSockets', async () => {
  const conn = connect(admin.accessToken, { skipNegotiation: true, transport: signalR.HttpTransportType.WebSockets });
  await conn.start();
  assert.equal(await conn.invoke('Ping'), undefined);
  await conn.stop();
});

test('a client without a valid token is refused', async () => {
  for (const token of ['', 'not-a-jwt', admin.accessToken.slice(0, -3) + 'AAA']) {
    const conn = connect(token);
    await assert.rejects(conn.start(), /401|Unauthorized/, JSON.stringify(token));
    const direct = connect(token, { skipNegotiation: true, transport: signalR.HttpTransportType.WebSockets });
    await assert.rejects(direct.start());
  }
});

test('raw protocol: handshake, ping, broken records and unknown protocols', async () => {
  const { ws, next } = await rawSocket(admin.accessToken);
  ws.send(`{"protocol":"json","version":1}${RS}`);
  assert.deepEqual(await next(), {});
  // Two invocations in one frame, and one split across frames.
  ws.send(`{"type":1,"invocationId":"a","target":"Ping","arguments":[]}${RS}{"type":1,"invocationId":"b","tar`);
  ws.send(`get":"Ping","arguments":[]}${RS}`);
  assert.deepEqual(await next(), { type: 3, invocationId: 'a' });
  assert.deepEqual(await next(), { type: 3, invocationId: 'b' });
  ws.send(`{"type":1,"target":"Ping"${RS}`);
  const closing = await next();
  assert.equal(closing.type, 7);
  assert.equal(typeof closing.error, 'string');
  await once(ws, 'close');

  const other = await rawSocket(admin.accessToken);
  other.ws.send(`{"protocol":"messagepack","version":1}${RS}`);
  assert.match((await other.next()).error, /not supported/);
  await once(other.ws, 'close');
});

test('the hub pings an idle client every 15 seconds', { timeout: 30000 }, async () => {
  const { ws, next } = await rawSocket(admin.accessToken);
  ws.send(`{"protocol":"json","version":1}${RS}`);
  assert.deepEqual(await next(), {});
  const started = Date.now();
  assert.deepEqual(await next(), { type: 6 });
  assert.ok(Date.now() - started > 10000);
  ws.close();
});

test('a platform ban signs the user out everywhere with the platform-wide refusal', async () => {
  const bob = await registerUser(svc, 'bob');
  const carol = await registerUser(svc, 'carol');
  const conn = connect(bob.accessToken);
  const revoked = new Promise<void>((resolve) => conn.on('PlatformAccessRevoked', () => resolve()));
  const closed = new Promise<void>((resolve) => conn.onclose(() => resolve()));
  await conn.start();

  const notAdmin = await api(svc, 'PUT', `/admin/users/${carol.user.id}/platform-ban`, {}, bob.accessToken);
  assert.deepEqual([notAdmin.status, notAdmin.body.code], [403, 'auth.platform_admin_required']);

  const ban = await api(svc, 'PUT', `/admin/users/${bob.user.id}/platform-ban`, { reason: 'spam' }, admin.accessToken);
  assert.equal(ban.status, 204);
  await revoked;
  await closed;

  const me = await api(svc, 'GET', '/users/me', undefined, bob.accessToken);
  assert.equal(me.status, 403);
  assert.equal(me.body.code, 'auth.platform_banned');
  assert.match(me.body.message, /platform-wide/);
  for (const res of [
    await api(svc, 'POST', '/auth/login', { identifier: bob.user.username, password: bob.password }),
    await api(svc, 'POST', '/auth/refresh', { token: bob.refreshToken }),
  ]) {
    assert.deepEqual([res.status, res.body.code], [403, 'auth.platform_banned']);
  }
  await assert.rejects(connect(bob.accessToken).start());

  // Lifting the ban lets the user sign in again; others were never affected.
  assert.equal((await api(svc, 'DELETE', `/admin/users/${bob.user.id}/platform-ban`, undefined, admin.accessToken)).status, 204);
  await loginUser(svc, bob.user.username, bob.password);
  assert.equal((await api(svc, 'GET', '/users/me', undefined, carol.accessToken)).status, 200);
});
