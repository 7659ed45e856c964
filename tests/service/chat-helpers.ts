// Helpers of the chat contract tests: accounts, a JSON client and a server
// with a second member, on top of the shared service starter.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { startService, type RunningService, type ServiceOptions } from '../support/service.ts';

export type Answer = { status: number; body: any };

export class Client {
  constructor(readonly origin: string, readonly token: string, readonly userId: string, readonly username: string) {}

  async call(method: string, path: string, body?: unknown, raw?: string): Promise<Answer> {
    const headers: Record<string, string> = { authorization: `Bearer ${this.token}` };
    if (body !== undefined || raw !== undefined) headers['content-type'] = 'application/json';
    const res = await fetch(`${this.origin}/api${path}`, {
      method,
      headers,
      body: raw ?? (body === undefined ? undefined : JSON.stringify(body)),
    });
    const text = await res.text();
    let parsed: any = null;
    try {
      parsed = text ? JSON.parse(text) : null;
    } catch {
      parsed = text;
    }
    return { status: res.status, body: parsed };
  }

  /** Calls and insists on a 2xx answer, returning its body. */
  async ok(method: string, path: string, body?: unknown): Promise<any> {
    const a = await this.call(method, path, body);
    assert.ok(a.status >= 200 && a.status < 300, `${method} ${path} -> ${a.status} ${JSON.stringify(a.body)}`);
    return a.body;
  }
}

/** Calls and checks the refusal's status and code. */
export async function refused(p: Promise<Answer>, status: number, code?: string): Promise<Answer> {
  const a = await p;
  assert.equal(a.status, status, JSON.stringify(a.body));
  if (code) assert.equal(a.body?.code, code, JSON.stringify(a.body));
  return a;
}

let counter = 0;

export async function register(origin: string, name?: string): Promise<Client> {
  const username = name ?? `user${process.pid}x${++counter}`;
  const catalog = await (await fetch(`${origin}/api/legal/catalog`)).json();
  const accepted = catalog.documents
    .filter((d: any) => d.requiredForRegistration)
    .map((d: any) => ({ slug: d.slug, version: d.version }));
  const res = await fetch(`${origin}/api/auth/register`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({
      username,
      email: `${username}@example.test`,
      displayName: username.toUpperCase(),
      password: 'correct horse battery',
      acceptedLegalDocuments: accepted,
    }),
  });
  const body = await res.json();
  assert.equal(res.status, 200, JSON.stringify(body));
  return new Client(origin, body.accessToken, body.user.id, username);
}

export async function login(origin: string, identifier: string, password = 'vesmoro-demo'): Promise<Client> {
  const res = await fetch(`${origin}/api/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ identifier, password }),
  });
  const body = await res.json();
  assert.equal(res.status, 200, JSON.stringify(body));
  return new Client(origin, body.accessToken, body.user.id, identifier);
}

export type World = {
  service: RunningService;
  /** Owner of the demo server. */
  alice: Client;
  /** Member with the Moderators role (position 2). */
  bob: Client;
  /** Member with no role. */
  carol: Client;
  /** Signed up, member of nothing. */
  stranger: Client;
  server: any;
  general: any;
};

/**
 * A service with the demo data: its server has three members, which is how
 * these tests get several people into one server (joining by invite belongs
 * to another part of the service).
 */
export async function world(options: ServiceOptions = {}): Promise<World> {
  const service = await startService({ ...options, demoData: true });
  const [alice, bob, carol] = await Promise.all(['alice', 'bob', 'carol'].map((n) => login(service.origin, n)));
  const stranger = await register(service.origin);
  const [server] = await alice.ok('GET', '/servers');
  const channels = await alice.ok('GET', `/servers/${server.id}/channels`);
  const general = channels.find((c: any) => c.name === 'general');
  return { service, alice, bob, carol, stranger, server, general };
}

/** The world of one test file: filled in before its tests, stopped after them. */
export function useWorld(): World {
  const w = {} as World;
  before(async () => {
    Object.assign(w, await world());
  });
  after(async () => {
    await w.service?.stop();
  });
  return w;
}
