// Hub fan-out benchmark. A server of M members (default 1,043), K of them
// (default 1,000) each with one hub client; messages posted over REST at a
// steady rate (10 and 40 per second), every NewMessage delivery timed from the
// start of its request. The same clients and the same frames then go through
// a minimal Beast broadcast server (minimal_server.cpp), measured the same
// way. Figures: connect CPU, deliveries per CPU-second of the server, delivery
// latency, memory; written to a JSON file.
//
//   cd tests && VESMORO_BUILD_DIR=../build node --import tsx ../bench/hub-fanout/fanout.mts [K] [SECONDS] [OUT] [M]
import { spawn } from 'node:child_process';
import path from 'node:path';
import { Worker } from 'node:worker_threads';
import { fileURLToPath } from 'node:url';
import { api } from '../../tests/support/service.ts';
import {
  buildDir, compiled, cpuSeconds, populatedService, rssMiB, settle, sleep, summary, writeFigures,
} from '../support/load.mts';

const here = path.dirname(fileURLToPath(import.meta.url));
const K = Number(process.argv[2] ?? 1000);
const SECONDS = Number(process.argv[3] ?? 10);
const out = process.argv[4] ?? path.join(buildDir, 'bench', 'hub-fanout.json');
const M = Number(process.argv[5] ?? 1043);
const RATES = [10, 40];
const WORKERS = 2;

const sentAt = new Float64Array(new SharedArrayBuffer(8 * 100_000));
let nextTag = 0;
const clock = () => performance.timeOrigin + performance.now();
const progress = (what: string) => console.error(`[hub-fanout] ${new Date().toISOString().slice(11, 19)} ${what}`);

class Clients {
  private workers: Worker[] = [];
  constructor(origin: string, tokens: string[], serverId?: string, channelId?: string) {
    for (let w = 0; w < WORKERS; w++) {
      const share = tokens.filter((_, i) => i % WORKERS === w);
      this.workers.push(new Worker(path.join(here, 'clients.mjs'), {
        workerData: { origin, tokens: share, serverId, channelId, sentAt: sentAt.buffer },
      }));
    }
  }
  private ask(m: string): Promise<any[]> {
    return Promise.all(this.workers.map((w) => new Promise((r) => { w.once('message', r); w.postMessage(m); })));
  }
  async connect() { await this.ask('connect'); }
  async count() { return (await this.ask('count')).reduce((n, a) => n + a.deliveries, 0); }
  async report() {
    const parts = await this.ask('report');
    return { deliveries: parts.reduce((n, a) => n + a.deliveries, 0), latencies: parts.flatMap((a) => a.latencies) };
  }
  async close() { await this.ask('close'); await Promise.all(this.workers.map((w) => w.terminate())); }
}

/** Sends at a steady rate for SECONDS, then waits for the deliveries and the server to go quiet. */
async function phase(pid: number, clients: Clients, rate: number, send: (tag: number) => Promise<boolean>) {
  progress(`${rate} messages per second`);
  const total = rate * SECONDS;
  const rss: number[] = [rssMiB(pid)];
  const sampler = setInterval(() => rss.push(rssMiB(pid)), 250);
  const cpu0 = cpuSeconds(pid);
  const start = clock();
  let failures = 0;
  const sends: Promise<void>[] = [];
  for (let i = 0; i < total; i++) {
    const due = start + (i * 1000) / rate;
    while (clock() < due) await sleep(Math.min(5, due - clock()));
    const tag = nextTag++;
    sentAt[tag] = clock();
    sends.push(send(tag).then((ok) => { if (!ok) failures++; }));
  }
  await Promise.all(sends);
  const expected = (total - failures) * K;
  const deadline = clock() + 60_000;
  while ((await clients.count()) < expected && clock() < deadline) await sleep(50);
  progress(`sent ${total - failures} of ${total}; ${await clients.count()} of ${expected} deliveries`);
  await settle(pid, 400);
  const cpu = cpuSeconds(pid) - cpu0;
  clearInterval(sampler);
  rss.push(rssMiB(pid));
  const { deliveries, latencies } = await clients.report();
  return {
    messagesPerSecond: rate,
    messages: total,
    sendFailures: failures,
    deliveriesExpected: expected,
    deliveriesReceived: deliveries,
    serverCpuSeconds: Number(cpu.toFixed(2)),
    deliveriesPerCpuSecond: Math.round(deliveries / cpu),
    deliveryLatencyMs: summary(latencies),
    rssMiB: { start: Math.round(rss[0]!), max: Math.round(Math.max(...rss)), end: Math.round(rss.at(-1)!) },
  };
}

async function connectClients(pid: number, clients: Clients) {
  progress(`connecting ${K} clients`);
  const cpu0 = cpuSeconds(pid);
  const t0 = clock();
  await clients.connect();
  const wallMs = clock() - t0;
  await settle(pid, 600);
  return { clients: K, serverCpuSeconds: Number((cpuSeconds(pid) - cpu0).toFixed(2)), wallSeconds: Number((wallMs / 1000).toFixed(2)) };
}

// The service.
const pop = await populatedService(M);
const svc = pop.svc;
const servicePid = svc.process.pid!;
const channelId = pop.channelIds[0]!;
let template = '';
const figures: any = { benchmark: 'hub-fanout', date: new Date().toISOString(), members: M, clients: K, secondsPerRate: SECONDS };
try {
  const sample = await api(svc, 'POST', `/channels/${channelId}/messages`, { content: 'fan template' }, pop.members[0]!.token);
  template = JSON.stringify({ type: 1, target: 'NewMessage', arguments: [sample.body] }) + '\x1e';
  const clients = new Clients(svc.origin, pop.members.slice(0, K).map((m) => m.token), pop.serverId, channelId);
  figures.service = { connect: await connectClients(servicePid, clients), rates: [] as any[] };
  let sender = 0;
  for (const rate of RATES) {
    figures.service.rates.push(await phase(servicePid, clients, rate, async (tag) => {
      const who = pop.members[sender++ % pop.members.length]!;
      const r = await api(svc, 'POST', `/channels/${channelId}/messages`, { content: `fan ${tag}` }, who.token);
      return r.status === 200;
    }));
  }
  await clients.close();
} finally {
  await svc.stop();
}

// The minimal broadcast server, with the same clients and frames of the same size.
const binary = compiled(path.join(here, 'minimal_server.cpp'), 'minimal-broadcast-server');
const minimal = spawn(binary, ['0'], { stdio: ['ignore', 'pipe', 'inherit'] });
try {
  const port = await new Promise<string>((resolve) => minimal.stdout!.once('data', (d) => resolve(/listening on (\d+)/.exec(String(d))![1]!)));
  const origin = `http://127.0.0.1:${port}`;
  const clients = new Clients(origin, pop.members.slice(0, K).map(() => 'none'));
  figures.minimal = { connect: await connectClients(minimal.pid!, clients), rates: [] as any[] };
  for (const rate of RATES) {
    figures.minimal.rates.push(await phase(minimal.pid!, clients, rate, async (tag) => {
      const frame = template.replace('"content":"fan template"', `"content":"fan ${tag}"`);
      const r = await fetch(`${origin}/broadcast`, { method: 'POST', body: frame });
      return r.status === 204;
    }));
  }
  await clients.close();
} finally {
  minimal.kill('SIGTERM');
}

figures.ratios = RATES.map((rate, i) => ({
  messagesPerSecond: rate,
  deliveriesPerCpuSecond: Number((figures.service.rates[i].deliveriesPerCpuSecond / figures.minimal.rates[i].deliveriesPerCpuSecond).toFixed(2)),
}));
await writeFigures(out, figures);
