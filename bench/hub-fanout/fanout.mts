// Hub fan-out benchmark: K hub clients joined to one channel of the demo
// server, M messages sent over REST by the demo members, every delivery
// timed. Writes throughput and delivery latency (median, p99) to a JSON file.
//
//   cd tests && VESMORO_BUILD_DIR=../build node --import tsx ../bench/hub-fanout/fanout.mts [K] [M] [OUT]
import { createRequire } from 'node:module';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { api, loginUser, startService, type SignedIn } from '../../tests/support/service.ts';

// The SignalR client lives in the tests project's node_modules.
const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../../tests/package.json'));
const signalR = require('@microsoft/signalr') as typeof import('@microsoft/signalr');

const K = Number(process.argv[2] ?? 50);
const M = Number(process.argv[3] ?? 120);
const out = process.argv[4] ?? path.join(process.env.VESMORO_BUILD_DIR ?? '.', 'bench', 'hub-fanout.json');

function percentile(sorted: number[], p: number): number {
  if (!sorted.length) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]!;
}

const svc = await startService({ demoData: true });
try {
  const members: SignedIn[] = [];
  for (const name of ['alice', 'bob', 'carol']) members.push(await loginUser(svc, name, 'vesmoro-demo'));
  const servers = await api(svc, 'GET', '/servers', undefined, members[0]!.accessToken);
  const serverId = servers.body[0].id;
  const channels = await api(svc, 'GET', `/servers/${serverId}/channels`, undefined, members[0]!.accessToken);
  const channelId = channels.body.find((c: any) => c.type === 'text' && c.slowmodeSeconds === 0).id;

  const sentAt = new Map<string, number>(); // content tag -> send start
  const latencies: number[] = [];
  let deliveries = 0;
  let lastDelivery = 0;
  const clients = [];
  for (let i = 0; i < K; i++) {
    const who = members[i % members.length]!;
    const conn = new signalR.HubConnectionBuilder()
      .withUrl(`${svc.origin}/hubs/chat`, { accessTokenFactory: () => who.accessToken, skipNegotiation: true,
        transport: signalR.HttpTransportType.WebSockets })
      .configureLogging(signalR.LogLevel.None)
      .build();
    conn.on('NewMessage', (m: any) => {
      const start = sentAt.get(m.content);
      if (start === undefined) return;
      const now = performance.now();
      latencies.push(now - start);
      deliveries++;
      lastDelivery = now;
    });
    await conn.start();
    await conn.invoke('JoinServer', serverId);
    await conn.invoke('JoinChannel', channelId);
    clients.push(conn);
  }

  // Messages go out one after the other (senders taking turns), so each
  // figure is the end-to-end time of one message: REST request, storage,
  // fan-out to K sockets. A 429 from the per-member limit waits and retries.
  let failures = 0;
  const restMs: number[] = [];
  const started = performance.now();
  let pausedMs = 0;
  for (let i = 0; i < M; i++) {
    const who = members[i % members.length]!;
    const content = `bench ${i}`;
    for (;;) {
      const t0 = performance.now();
      sentAt.set(content, t0);
      const r = await api(svc, 'POST', `/channels/${channelId}/messages`, { content }, who.accessToken);
      if (r.status === 429) {
        const wait = (r.body?.metadata?.retryAfterSeconds ?? 1) * 1000;
        pausedMs += wait;
        await new Promise((res) => setTimeout(res, wait));
        continue;
      }
      if (r.status !== 200) failures++;
      else restMs.push(performance.now() - t0);
      break;
    }
  }
  const expected = (M - failures) * K;
  const deadline = performance.now() + 30_000;
  while (deliveries < expected && performance.now() < deadline) await new Promise((r) => setTimeout(r, 5));

  latencies.sort((a, b) => a - b);
  restMs.sort((a, b) => a - b);
  const seconds = (lastDelivery - started - pausedMs) / 1000;
  const result = {
    benchmark: 'hub-fanout',
    date: new Date().toISOString(),
    clients: K,
    messages: M,
    sendFailures: failures,
    deliveriesExpected: expected,
    deliveriesReceived: deliveries,
    // Time spent waiting out the per-member rate limit is left out.
    messagesPerSecond: Number(((M - failures) / seconds).toFixed(1)),
    deliveriesPerSecond: Math.round(deliveries / seconds),
    restAnswerMs: { median: Number(percentile(restMs, 50).toFixed(2)), p99: Number(percentile(restMs, 99).toFixed(2)) },
    deliveryLatencyMs: {
      median: Number(percentile(latencies, 50).toFixed(2)),
      p99: Number(percentile(latencies, 99).toFixed(2)),
      max: Number((latencies.at(-1) ?? NaN).toFixed(2)),
    },
  };
  await Promise.all(clients.map((c) => c.stop()));
  await mkdir(path.dirname(out), { recursive: true });
  await writeFile(out, JSON.stringify(result, null, 2) + '\n');
  console.log(JSON.stringify(result, null, 2));
  console.log(`written to ${out}`);
} finally {
  await svc.stop();
}
