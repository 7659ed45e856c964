// Shared pieces of the service load benchmarks: a demo service grown to a
// large server, access tokens minted for its members, a lean hub client over
// raw WebSockets, the service's CPU time and memory from /proc, and the small
// C++ comparison programs compiled on first use. The hub client is in
// hub-client.mjs.
import { createHmac, randomUUID } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { mkdir, mkdtemp, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { api, loginUser, startService, type RunningService } from '../../tests/support/service.ts';

const here = path.dirname(fileURLToPath(import.meta.url));
export { HubClient } from './hub-client.mjs';

export const buildDir = process.env.VESMORO_BUILD_DIR ?? path.join(here, '../../build');

export type Member = { userId: string; token: string };
export type Populated = {
  svc: RunningService;
  serverId: string;
  channelIds: string[]; // text channels without slowmode
  members: Member[]; // every member of the server, the demo ones first
};

const b64url = (b: Buffer | string) => Buffer.from(b).toString('base64url');

function mintToken(key: Buffer, userId: string, sessionId: string): string {
  const now = Math.floor(Date.now() / 1000);
  const head = b64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
  const body = b64url(JSON.stringify({ sub: userId, sid: sessionId, iat: now, exp: now + 24 * 3600 }));
  const sig = createHmac('sha256', key).update(`${head}.${body}`).digest('base64url');
  return `${head}.${body}.${sig}`;
}

/**
 * The demo service with its first server grown to `memberCount` members, each
 * with a session and a minted access token (signing in a thousand users
 * through the password hash would take minutes and measure nothing).
 */
export async function populatedService(memberCount: number): Promise<Populated> {
  const dataDir = await mkdtemp(path.join(tmpdir(), 'vesmoro-bench-'));
  const svc = await startService({ dataDir, demoData: true });
  const alice = await loginUser(svc, 'alice', 'vesmoro-demo');
  const servers = await api(svc, 'GET', '/servers', undefined, alice.accessToken);
  const serverId: string = servers.body[0].id;
  const channels = await api(svc, 'GET', `/servers/${serverId}/channels`, undefined, alice.accessToken);
  const channelIds = channels.body.filter((c: any) => c.type === 'text' && !c.slowmodeSeconds).map((c: any) => c.id);
  await svc.stop();

  const db = path.join(dataDir, 'vesmoro.db');
  const sql = (q: string) => execFileSync('sqlite3', [db], { input: q, encoding: 'utf8' });
  const existing = sql(`SELECT user_id FROM server_members WHERE server_id = '${serverId}';`).trim().split('\n');
  const now = Date.now();
  const iso = new Date(now).toISOString();
  const lines = ['BEGIN;'];
  const userIds = [...existing];
  for (let i = existing.length; i < memberCount; i++) {
    const id = randomUUID();
    userIds.push(id);
    lines.push(
      `INSERT INTO users (id, username, email, display_name, password_hash, created_at) SELECT '${id}', 'load${i}', ` +
        `'load${i}@example.test', 'Load ${i}', password_hash, '${iso}' FROM users WHERE username = 'alice';`,
      `INSERT INTO server_members (server_id, user_id, joined_at) VALUES ('${serverId}', '${id}', ${now});`,
    );
  }
  const members: Member[] = [];
  const key = Buffer.from(JSON.parse(readFileSync(path.join(dataDir, 'secrets.json'), 'utf8')).jwtKey, 'base64url');
  for (const userId of userIds) {
    const sid = randomUUID();
    lines.push(
      `INSERT INTO sessions (id, user_id, refresh_hash, created_at, last_seen_at, expires_at_ms) VALUES ` +
        `('${sid}', '${userId}', '${randomUUID()}', '${iso}', '${iso}', ${now + 86400000});`,
    );
    members.push({ userId, token: mintToken(key, userId, sid) });
  }
  lines.push('COMMIT;');
  sql(lines.join('\n'));
  await svc.restart();
  return { svc, serverId, channelIds, members };
}

/** User plus system CPU seconds the process has used so far. */
export function cpuSeconds(pid: number): number {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime, stime in clock ticks (USER_HZ = 100)
}

export function rssMiB(pid: number): number {
  const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return m ? Number(m[1]) / 1024 : NaN;
}

/** Waits until the process has used no CPU for `quietMs` (its queues are empty). */
export async function settle(pid: number, quietMs = 600, limitMs = 60_000): Promise<void> {
  const end = Date.now() + limitMs;
  let last = cpuSeconds(pid);
  let quietSince = Date.now();
  while (Date.now() < end) {
    await sleep(100);
    const now = cpuSeconds(pid);
    if (now - last > 0.011) quietSince = Date.now();
    last = now;
    if (Date.now() - quietSince >= quietMs) return;
  }
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export function percentile(sorted: number[], p: number): number {
  if (!sorted.length) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]!;
}

export function summary(values: number[]) {
  const s = [...values].sort((a, b) => a - b);
  const r = (v: number) => Number(v.toFixed(2));
  return { count: s.length, median: r(percentile(s, 50)), p99: r(percentile(s, 99)), max: r(s.at(-1) ?? NaN) };
}

/** Compiles one of the benchmarks' C++ comparison programs into the build folder, once. */
export function compiled(source: string, name: string, libs: string[] = []): string {
  const out = path.join(buildDir, 'bench', name);
  if (existsSync(out) && statSync(out).mtimeMs > statSync(source).mtimeMs) return out;
  execFileSync('mkdir', ['-p', path.dirname(out)]);
  execFileSync('g++', ['-O2', '-std=c++20', '-o', out, source, '-pthread', ...libs], { stdio: 'inherit' });
  return out;
}

export async function writeFigures(file: string, figures: unknown): Promise<void> {
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(file, JSON.stringify(figures, null, 2) + '\n');
  console.log(JSON.stringify(figures, null, 2));
  console.log(`written to ${file}`);
}
