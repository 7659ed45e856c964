// Write benchmark. A server of M members (default 1,043); N messages
// (default 3,000) posted over REST with C requests in flight (default 32),
// senders and channels taken in turn so no member meets the send limit, while
// P hub clients (default 20) call Ping one after the other. Against it, in the
// same run and on the same file system: one-row SQLite transactions in WAL
// mode with synchronous=FULL (raw_sqlite.cpp). Figures: durable inserts per
// second and their ratio to raw SQLite, service CPU per insert, REST answer
// times, Ping round trips under the load and idle; written to a JSON file.
//
//   cd tests && VESMORO_BUILD_DIR=../build node --import tsx ../bench/writes/writes.mts [N] [C] [OUT] [M]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { api } from '../../tests/support/service.ts';
import { buildDir, compiled, cpuSeconds, HubClient, populatedService, sleep, summary, writeFigures } from '../support/load.mts';

const here = path.dirname(fileURLToPath(import.meta.url));
const N = Number(process.argv[2] ?? 3000);
const C = Number(process.argv[3] ?? 32);
const out = process.argv[4] ?? path.join(buildDir, 'bench', 'writes.json');
const M = Number(process.argv[5] ?? 1043);
const PINGERS = 20;

const pop = await populatedService(M);
const { svc } = pop;
const pid = svc.process.pid!;
const figures: any = { benchmark: 'writes', date: new Date().toISOString(), members: M, messages: N, inFlight: C };
try {
  const pingers = await Promise.all(pop.members.slice(0, PINGERS).map((m) => HubClient.open(svc.origin, m.token)));
  let pinging = true;
  const pings: number[] = [];
  const pingLoop = async (c: HubClient) => {
    while (pinging) {
      const t0 = performance.now();
      await c.invoke('Ping');
      pings.push(performance.now() - t0);
      await sleep(10);
    }
  };
  // Idle round trips first.
  const loops = pingers.map(pingLoop);
  await sleep(1500);
  pinging = false;
  await Promise.all(loops);
  figures.pingIdleMs = summary(pings.splice(0));

  let next = 0;
  let failures = 0;
  const answers: number[] = [];
  const senders = pop.members.length;
  const channels = pop.channelIds.length;
  const worker = async () => {
    for (let i = next++; i < N; i = next++) {
      const who = pop.members[i % senders]!;
      const channelId = pop.channelIds[Math.floor(i / senders) % channels]!;
      const t0 = performance.now();
      const r = await api(svc, 'POST', `/channels/${channelId}/messages`, { content: `write ${i}` }, who.token);
      if (r.status !== 200) failures++;
      else answers.push(performance.now() - t0);
    }
  };
  pinging = true;
  const pingDuringLoad = pingers.map(pingLoop);
  const cpu0 = cpuSeconds(pid);
  const t0 = performance.now();
  await Promise.all(Array.from({ length: C }, worker));
  const seconds = (performance.now() - t0) / 1000;
  const cpu = cpuSeconds(pid) - cpu0;
  pinging = false;
  await Promise.all(pingDuringLoad);
  figures.service = {
    failures,
    insertsPerSecond: Math.round((N - failures) / seconds),
    cpuMsPerInsert: Number(((cpu * 1000) / (N - failures)).toFixed(2)),
    restAnswerMs: summary(answers),
    pingDuringLoadMs: summary(pings),
  };
  for (const c of pingers) c.close();
} finally {
  await svc.stop();
}

const raw = compiled(path.join(here, 'raw_sqlite.cpp'), 'raw-sqlite-writes', ['-lsqlite3']);
const dir = mkdtempSync(path.join(tmpdir(), 'vesmoro-bench-raw-'));
try {
  figures.rawSqliteFull = { insertsPerSecond: Number(execFileSync(raw, [path.join(dir, 'raw.db'), String(N)], { encoding: 'utf8' }).trim()) };
} finally {
  rmSync(dir, { recursive: true, force: true });
}
figures.ratio = Number((figures.service.insertsPerSecond / figures.rawSqliteFull.insertsPerSecond).toFixed(2));
await writeFigures(out, figures);
