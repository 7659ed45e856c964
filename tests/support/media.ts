// Runs vesmoro-media and Chromium pages inside a private network namespace.
// Janus refuses the loopback device for ICE, so the namespace gets a veth
// device carrying 127.0.0.2 that Janus is told to use; Chromium, allowed to use
// loopback, reaches it there. Everything started here is ended by `stop()`.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { createHmac, randomBytes } from 'node:crypto';
import { chmod, mkdtemp, rm, writeFile } from 'node:fs/promises';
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
  /** The current Janus process id (it changes when Janus is restarted). */
  janusPid(): number;
  /** Resolves once Janus has reported ready `count` times in all. */
  janusReadyCount(count: number, timeoutMs: number): Promise<void>;
  newPage(): Promise<Page>;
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

export async function startMediaLab(): Promise<MediaLab> {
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

    const apiKey = 'lab-key';
    const apiSecret = randomBytes(32).toString('base64url');
    const media = spawn('nsenter', ['-t', ns, '-n', 'setpriv', '--pdeathsig', 'TERM', mediaBinary(), '--listen', '127.0.0.1:7880',
      '--api-key', apiKey, '--api-secret', apiSecret, '--janus-ice-enforce', 'vm0',
      '--janus-rtp-ports', '31000-31400'], { stdio: ['ignore', 'pipe', 'pipe'] });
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
        '--autoplay-policy=no-user-gesture-required',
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
