// Runs vesmoro-media and Chromium pages inside a private network namespace.
// Janus refuses the loopback device for ICE, so the namespace gets a veth
// device carrying 127.0.0.2 that Janus is told to use; Chromium, allowed to use
// loopback, reaches it there. Everything started here is ended by `stop()`.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { createHmac, randomBytes } from 'node:crypto';
import { chmod, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import puppeteer, { type Browser, type Page } from 'puppeteer-core';
import { CHROMIUM, CHROMIUM_FLAGS } from './browser.ts';

export type { Page };

const b64url = (data: string | Buffer) => Buffer.from(data).toString('base64url');

export type Grant = { room: string; identity: string; name?: string; canPublish?: boolean; ttlSeconds?: number };

/** An HS256 access token of the kind the local service hands out as a voice ticket. */
export function mintToken(apiKey: string, secret: string, g: Grant): string {
  const now = Math.floor(Date.now() / 1000);
  const claims = {
    iss: apiKey,
    sub: g.identity,
    name: g.name ?? g.identity,
    nbf: now - 5,
    exp: now + (g.ttlSeconds ?? 600),
    video: { roomJoin: true, room: g.room, canPublish: g.canPublish ?? true, canSubscribe: true },
  };
  const head = `${b64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }))}.${b64url(JSON.stringify(claims))}`;
  return `${head}.${createHmac('sha256', secret).update(head).digest('base64url')}`;
}

export type MediaLab = {
  url: string;
  apiKey: string;
  apiSecret: string;
  token(g: Grant): string;
  /** The vesmoro-media process id. */
  mediaPid: number;
  /** A process inside the lab's network namespace (for nsenter -t). */
  namespacePid: number;
  /** The steady tone the lab's fake microphones play (a WAV file). */
  tone: string;
  /** The current Janus process id (it changes when Janus is restarted). */
  janusPid(): number;
  /** Resolves once Janus has reported ready `count` times in all. */
  janusReadyCount(count: number, timeoutMs: number): Promise<void>;
  newPage(): Promise<Page>;
  /** A blank page in a browser context of its own (own storage and cookies), for a second signed-in user. */
  newContextPage(): Promise<Page>;
  /** Makes 127.0.0.1:port inside the namespace reach the same port outside (a service started by the test). */
  forwardPort(port: number): Promise<void>;
  /** The other way round: 127.0.0.1:port outside reaches the same port inside (a program run in the namespace). */
  exposePort(port: number): Promise<void>;
  log(): string;
  stop(): Promise<void>;
};

function buildDir(): string {
  const build = process.env.VESMORO_BUILD_DIR;
  if (!build) throw new Error('VESMORO_BUILD_DIR is not set');
  return build;
}

export function mediaBinary(): string {
  return path.join(buildDir(), 'media', 'vesmoro-media');
}

function clientModule(): string {
  const source = process.env.VESMORO_SOURCE_DIR ?? path.resolve(import.meta.dirname, '..', '..');
  return path.join(source, 'client', 'node_modules', 'livekit-client', 'dist', 'livekit-client.umd.js');
}

const PAGE_ORIGIN = 'http://127.0.0.1:8089';

// Serves index.html and the library file given as its argument; prints one line when listening.
const STATIC_SERVER = `
const http = require('node:http');
const fs = require('node:fs');
const library = fs.readFileSync(process.argv[1]);
const html = '<!doctype html><meta charset="utf-8"><title>media lab</title><script src="/livekit-client.umd.js"></script>';
http.createServer((req, res) => {
  if (req.url === '/livekit-client.umd.js') { res.writeHead(200, { 'content-type': 'text/javascript' }); return res.end(library); }
  res.writeHead(200, { 'content-type': 'text/html' }); res.end(html);
}).listen(8089, '127.0.0.1', () => console.log('ready'));
`;

export type MediaLabOptions = {
  /** Take the key pair from the chat service's secrets file, as the run command does. */
  secretsFile?: string;
  /** More Chromium flags for the lab's browser. */
  browserFlags?: string[];
  /** More vesmoro-media options. */
  mediaArgs?: string[];
};

// Carries TCP connections between the namespace and the outside through a
// unix socket in the lab folder (a socket path is shared by both sides).
// Arguments: "tcp-to-unix PORT PATH" or "unix-to-tcp PATH PORT".
const FORWARDER = `
const net = require('node:net');
const [mode, from, to] = process.argv.slice(1);
const target = () => (mode === 'tcp-to-unix' ? net.connect(to) : net.connect(Number(to), '127.0.0.1'));
const server = net.createServer((client) => {
  const upstream = target();
  client.pipe(upstream).pipe(client);
  const end = () => { client.destroy(); upstream.destroy(); };
  client.on('error', end); upstream.on('error', end); client.on('close', end); upstream.on('close', end);
});
if (mode === 'tcp-to-unix') server.listen(Number(from), '127.0.0.1', () => console.log('ready'));
else server.listen(from, () => console.log('ready'));
`;

function startForwarder(command: string, args: string[]): Promise<ChildProcess> {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    child.stdout!.once('data', () => resolve(child));
    child.once('exit', (code) => reject(new Error(`port forwarder exited ${code}`)));
  });
}

export async function startMediaLab(options: MediaLabOptions = {}): Promise<MediaLab> {
  const dir = await mkdtemp(path.join(tmpdir(), 'vesmoro-media-lab-'));
  const cleanups: Array<() => Promise<void> | void> = [() => rm(dir, { recursive: true, force: true })];
  const stop = async () => {
    for (const c of cleanups.reverse()) await Promise.resolve(c()).catch(() => undefined);
  };
  try {
    // A steady tone for the fake microphone, so that every participant really sends sound.
    const tone = path.join(dir, 'tone.wav');
    execFileSync('sox', ['-n', '-r', '48000', '-c', '1', '-b', '16', tone, 'synth', '20', 'sine', '440', 'vol', '0.6']);

    // The namespace lives as long as this holder process. Everything started
    // here also gets a parent-death signal, so that even a test runner killed
    // outright (a CTest time-out) leaves nothing behind.
    const holder = spawn('setpriv', ['--pdeathsig', 'KILL', 'unshare', '-n', 'sleep', 'infinity'], { stdio: 'ignore' });
    cleanups.push(() => {
      holder.kill('SIGKILL');
    });
    await new Promise((r) => setTimeout(r, 200));
    const ns = String(holder.pid);
    execFileSync('nsenter', ['-t', ns, '-n', 'sh', '-ec',
      'ip link set lo up; ip link add vm0 type veth peer name vm1; ' +
      'ip addr add 127.0.0.2/8 dev vm0; ip link set vm0 up; ip link set vm1 up']);

    // The service's file holds the pair as the texts both sides use.
    const fromService = options.secretsFile ? JSON.parse(await readFile(options.secretsFile, 'utf8')) : null;
    const apiKey: string = fromService?.voiceApiKey ?? 'lab-key';
    const apiSecret: string = fromService?.voiceApiSecret ?? randomBytes(32).toString('base64url');
    const keyArgs = options.secretsFile ? ['--secrets-file', options.secretsFile] : ['--api-key', apiKey, '--api-secret', apiSecret];
    const media = spawn('nsenter', ['-t', ns, '-n', 'setpriv', '--pdeathsig', 'TERM', mediaBinary(), '--listen', '127.0.0.1:7880',
      ...keyArgs, '--janus-ice-enforce', 'vm0',
      '--janus-rtp-ports', '31000-31400', ...(options.mediaArgs ?? [])], { stdio: ['ignore', 'pipe', 'pipe'] });
    cleanups.push(() => stopChild(media));
    let output = '';
    media.stderr!.on('data', (d) => { output += d.toString(); });
    await new Promise<void>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`vesmoro-media did not start:\n${output}`)), 20000);
      media.stdout!.on('data', (d) => {
        if (/^listening on /m.test(d.toString())) { clearTimeout(timer); resolve(); }
      });
      media.once('exit', (code) => { clearTimeout(timer); reject(new Error(`vesmoro-media exited ${code}:\n${output}`)); });
    });

    // Chromium joins the namespace through a wrapper; puppeteer talks to it over a pipe.
    const wrapper = path.join(dir, 'chromium-in-ns.sh');
    await writeFile(wrapper, `#!/bin/sh\nexec nsenter -t ${ns} -n setpriv --pdeathsig KILL ${CHROMIUM} "$@"\n`);
    await chmod(wrapper, 0o755);
    const browser: Browser = await puppeteer.launch({
      executablePath: wrapper,
      headless: false, // the flag list carries --headless itself
      pipe: true,
      args: [...CHROMIUM_FLAGS, '--allow-loopback-in-peer-connection', `--use-file-for-fake-audio-capture=${tone}`,
        '--autoplay-policy=no-user-gesture-required', ...(options.browserFlags ?? []),
        // Every page is a participant that must keep pinging, not a background tab to be throttled.
        '--disable-background-timer-throttling', '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows',
        `--user-data-dir=${path.join(dir, 'profile')}`],
    });
    cleanups.push(() => browser.close());

    // A small static server inside the namespace serves the page and the pinned
    // library, so the page sits in the loopback address space like the media server.
    const pageServer = spawn('nsenter', ['-t', ns, '-n', 'setpriv', '--pdeathsig', 'KILL', process.execPath, '-e', STATIC_SERVER, clientModule()],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    cleanups.push(() => stopChild(pageServer));
    await new Promise<void>((resolve, reject) => {
      pageServer.stdout!.once('data', () => resolve());
      pageServer.once('exit', (code) => reject(new Error(`page server exited ${code}`)));
    });
    return {
      url: 'ws://127.0.0.1:7880',
      apiKey,
      apiSecret,
      token: (g) => mintToken(apiKey, apiSecret, g),
      mediaPid: media.pid!,
      namespacePid: holder.pid!,
      tone,
      janusPid: () => {
        const all = [...output.matchAll(/janus started pid (\d+)/g)];
        if (all.length === 0) throw new Error('no janus pid in the log');
        return Number(all[all.length - 1][1]);
      },
      janusReadyCount: async (count, timeoutMs) => {
        const until = Date.now() + timeoutMs;
        while ((output.match(/^janus ready$/gm) ?? []).length < count) {
          if (Date.now() > until) throw new Error(`janus not ready ${count} times:\n${output}`);
          await new Promise((r) => setTimeout(r, 100));
        }
      },
      newPage: async () => {
        const page = await browser.newPage();
        await page.goto(`${PAGE_ORIGIN}/index.html`);
        return page;
      },
      newContextPage: async () => {
        const context = await browser.createBrowserContext();
        return context.newPage();
      },
      forwardPort: async (port) => {
        const socket = path.join(dir, `forward-${port}.sock`);
        const outside = await startForwarder('setpriv', ['--pdeathsig', 'KILL', process.execPath, '-e', FORWARDER, 'unix-to-tcp', socket, String(port)]);
        cleanups.push(() => stopChild(outside));
        const inside = await startForwarder('nsenter', ['-t', ns, '-n', 'setpriv', '--pdeathsig', 'KILL', process.execPath, '-e', FORWARDER,
          'tcp-to-unix', String(port), socket]);
        cleanups.push(() => stopChild(inside));
      },
      exposePort: async (port) => {
        const socket = path.join(dir, `expose-${port}.sock`);
        const inside = await startForwarder('nsenter', ['-t', ns, '-n', 'setpriv', '--pdeathsig', 'KILL', process.execPath, '-e', FORWARDER,
          'unix-to-tcp', socket, String(port)]);
        cleanups.push(() => stopChild(inside));
        const outside = await startForwarder('setpriv', ['--pdeathsig', 'KILL', process.execPath, '-e', FORWARDER, 'tcp-to-unix', String(port), socket]);
        cleanups.push(() => stopChild(outside));
      },
      log: () => output,
      stop,
    };
  } catch (e) {
    await stop();
    throw e;
  }
}

function stopChild(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const kill = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => { clearTimeout(kill); resolve(); });
    child.kill('SIGTERM');
  });
}

// --- pages in the lab ----------------------------------------------------

// Runs in the page: joins a room and records what the library reports.
export async function joinRoom(page: Page, url: string, token: string, opts: { mic?: boolean } = {}): Promise<string> {
  return page.evaluate(async (url, token, mic) => {
    const LK = (window as any).LivekitClient;
    const w = window as any;
    w.events = [] as string[];
    w.speakers = [] as string[];
    // Plain audio elements: headless Chromium has no output device to pull a
    // Web Audio mix, and undecoded audio would show no level. The tone must not
    // be cleaned away as noise either.
    const room = new LK.Room({
      dynacast: true,
      webAudioMix: false,
      audioCaptureDefaults: { noiseSuppression: false, echoCancellation: false, autoGainControl: false },
    });
    w.room = room;
    const E = LK.RoomEvent;
    room.on(E.ParticipantConnected, (p: any) => w.events.push(`connected:${p.identity}`));
    room.on(E.ParticipantDisconnected, (p: any) => w.events.push(`disconnected:${p.identity}`));
    room.on(E.TrackSubscribed, (t: any, pub: any, p: any) => {
      // Received audio is only decoded (and measured) while something plays it.
      if (t.kind === 'audio') document.body.appendChild(t.attach());
      w.events.push(`subscribed:${p.identity}:${pub.source}`);
    });
    room.on(E.TrackUnsubscribed, (_t: any, pub: any, p: any) => w.events.push(`unsubscribed:${p.identity}:${pub.source}`));
    room.on(E.TrackMuted, (pub: any, p: any) => w.events.push(`muted:${p.identity}:${pub.source}`));
    room.on(E.TrackUnmuted, (pub: any, p: any) => w.events.push(`unmuted:${p.identity}:${pub.source}`));
    room.on(E.ActiveSpeakersChanged, (s: any[]) => { w.speakers = s.map((p) => p.identity); });
    room.on(E.Disconnected, (reason: any) => w.events.push(`room-disconnected:${reason}`));
    room.on(E.SignalReconnecting, () => w.events.push('signal-reconnecting'));
    room.on(E.Reconnected, () => w.events.push('reconnected'));
    room.on(E.ConnectionQualityChanged, (q: string, p: any) => w.events.push(`quality:${p.identity}:${q}`));
    try {
      await room.connect(url, token);
      if (mic) await room.localParticipant.setMicrophoneEnabled(true);
      return 'ok';
    } catch (e: any) {
      return `error:${e?.message ?? e}`;
    }
  }, url, token, opts.mic ?? true);
}

export async function waitFor<T>(page: Page, what: string, fn: () => T | Promise<T>, timeoutMs = 20000): Promise<T> {
  const until = Date.now() + timeoutMs;
  let last: unknown;
  for (;;) {
    last = await page.evaluate(fn as any);
    if (last) return last as T;
    if (Date.now() > until) {
      const events = await page.evaluate(() => (window as any).events);
      throw new Error(`timed out waiting for ${what}; events: ${JSON.stringify(events)}`);
    }
    await new Promise((r) => setTimeout(r, 200));
  }
}

export const hasEvent = (page: Page, event: string, timeoutMs?: number) =>
  waitFor(page, event, new Function(`return (window.events || []).includes(${JSON.stringify(event)})`) as () => boolean, timeoutMs);

// Inbound RTP figures of the remote tracks of one participant and source, straight from WebRTC.
export function inbound(page: Page, identity: string, source: string) {
  return page.evaluate(async (identity, source) => {
    const room = (window as any).room;
    const p = [...room.remoteParticipants.values()].find((x: any) => x.identity === identity);
    const pub = p && [...p.trackPublications.values()].find((x: any) => x.source === source);
    const receiver = pub?.track?.receiver as RTCRtpReceiver | undefined;
    if (!receiver) return null;
    let audioLevel = 0, framesDecoded = 0, packets = 0;
    (await receiver.getStats()).forEach((s: any) => {
      if (s.type === 'inbound-rtp') {
        audioLevel = Math.max(audioLevel, s.audioLevel ?? 0);
        framesDecoded += s.framesDecoded ?? 0;
        packets += s.packetsReceived ?? 0;
      }
    });
    return { audioLevel, framesDecoded, packets, muted: pub.isMuted as boolean };
  }, identity, source);
}

export async function until(what: string, fn: () => Promise<boolean>, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  while (!(await fn())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 250));
  }
}
