// A hub client speaking the JSON protocol over a bare WebSocket: lean enough
// that a thousand of them fit in a benchmark. Plain JavaScript, so worker
// threads (which do not inherit the TypeScript loader) can use it too.
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../tests/package.json', import.meta.url));
const WebSocket = require('ws');

export class HubClient {
  #ws;
  #nextId = 1;
  #pending = new Map();
  #keepAlive;
  /** Called with every record that is not a completion. */
  onRecord = () => {};

  static async open(origin, token, onRecord) {
    const c = new HubClient();
    if (onRecord) c.onRecord = onRecord;
    const url = origin.replace(/^http/, 'ws') + `/hubs/chat?access_token=${encodeURIComponent(token)}`;
    c.#ws = new WebSocket(url, { perMessageDeflate: false });
    await new Promise((resolve, reject) => {
      c.#ws.once('open', resolve);
      c.#ws.once('error', reject);
    });
    let handshaken;
    const done = new Promise((r) => (handshaken = r));
    let first = true;
    c.#ws.on('message', (data) => {
      const text = data.toString();
      let start = 0;
      for (let end = text.indexOf('\x1e'); end >= 0; start = end + 1, end = text.indexOf('\x1e', start)) {
        const record = text.slice(start, end);
        if (first) {
          first = false;
          handshaken();
        } else if (record.endsWith('"type":3}') || record.startsWith('{"type":3')) {
          const m = JSON.parse(record);
          c.#pending.get(m.invocationId)?.(m.error ?? null);
          c.#pending.delete(m.invocationId);
        } else c.onRecord(record);
      }
    });
    c.#ws.send('{"protocol":"json","version":1}\x1e');
    await done;
    // Like every hub client: a ping now and then, or the server takes the
    // silent connection for a dead one.
    c.#keepAlive = setInterval(() => c.#ws.send('{"type":6}\x1e'), 10_000);
    c.#keepAlive.unref();
    return c;
  }

  invoke(target, ...args) {
    const invocationId = String(this.#nextId++);
    return new Promise((resolve, reject) => {
      this.#pending.set(invocationId, (error) => (error ? reject(new Error(error)) : resolve()));
      this.#ws.send(JSON.stringify({ type: 1, invocationId, target, arguments: args }) + '\x1e');
    });
  }

  close() {
    clearInterval(this.#keepAlive);
    this.#ws.terminate();
  }
}
