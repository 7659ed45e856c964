// A worker holding a share of the benchmark's hub clients, so the clients'
// own parsing is spread over more than one event loop. Every NewMessage whose
// content is "fan <n>" is timed against sentAt[n], written by the sender.
import { parentPort, workerData } from 'node:worker_threads';
import { HubClient } from '../support/hub-client.mjs';

/** @type {{ origin: string, tokens: string[], serverId?: string, channelId?: string, sentAt: SharedArrayBuffer }} */
const setup = workerData;
const sentAt = new Float64Array(setup.sentAt);
const clients = [];
let latencies = [];
let deliveries = 0;

function onRecord(record) {
  const at = record.indexOf('"content":"fan ');
  if (at < 0) return;
  const n = Number.parseInt(record.slice(at + 15, at + 25), 10);
  latencies.push(performance.timeOrigin + performance.now() - sentAt[n]);
  deliveries++;
}

async function connect() {
  const batch = 25;
  for (let i = 0; i < setup.tokens.length; i += batch) {
    await Promise.all(
      setup.tokens.slice(i, i + batch).map(async (token) => {
        const c = await HubClient.open(setup.origin, token, onRecord);
        if (setup.serverId) await c.invoke('JoinServer', setup.serverId);
        if (setup.channelId) await c.invoke('JoinChannel', setup.channelId);
        clients.push(c);
      }),
    );
  }
}

parentPort.on('message', async (m) => {
  if (m === 'connect') {
    await connect();
    parentPort.postMessage({ connected: clients.length });
  } else if (m === 'count') {
    parentPort.postMessage({ deliveries });
  } else if (m === 'report') {
    parentPort.postMessage({ deliveries, latencies });
    latencies = [];
    deliveries = 0;
  } else if (m === 'close') {
    for (const c of clients) c.close();
    parentPort.postMessage({ closed: true });
  }
});
