// Starts the real vesmoro-service for a test: a fresh data folder, a free
// port (or the one asked for), and the origin read from its listening line.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { randomUUID } from 'node:crypto';

export type ServiceOptions = {
  /** Fixed port (the end-to-end tests use the one the client was built for); default: a free one. */
  port?: number;
  demoData?: boolean;
  accessTokenTtlSeconds?: number;
  webRoot?: string;
  /** Reuse a data folder instead of a fresh one (it is then not removed at stop). */
  dataDir?: string;
  extraArgs?: string[];
};

export type RunningService = {
  origin: string;
  dataDir: string;
  process: ChildProcess;
  /** Stops the process (SIGTERM, then SIGKILL) and removes a data folder it made. */
  stop(): Promise<void>;
  /** Stops and starts again on the same port and data folder. */
  restart(): Promise<void>;
  /** Ends the process with SIGKILL, as a crash would; the data folder stays. */
  kill(): Promise<void>;
  /** Everything the current process printed on stdout so far. */
  output(): string;
};

export function serviceBinary(): string {
  const build = process.env.VESMORO_BUILD_DIR;
  if (!build) throw new Error('VESMORO_BUILD_DIR is not set');
  return path.join(build, 'service', 'vesmoro-service');
}

function launch(args: string[]): Promise<{ child: ChildProcess; origin: string; output: () => string }> {
  return new Promise((resolve, reject) => {
    const child = spawn(serviceBinary(), args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`service did not start in time\n${out}${err}`));
    }, 20000);
    child.stdout!.setEncoding('utf8');
    child.stderr!.setEncoding('utf8');
    child.stdout!.on('data', (chunk: string) => {
      out += chunk;
      const match = /^listening on (http:\/\/\S+)$/m.exec(out);
      if (match) {
        clearTimeout(timer);
        resolve({ child, origin: match[1]!, output: () => out });
      }
    });
    // Keep stderr flowing so a chatty service never blocks on a full pipe.
    child.stderr!.on('data', (chunk: string) => {
      err += chunk;
      if (process.env.VESMORO_SERVICE_LOG) process.stderr.write(chunk);
    });
    child.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`service exited (${code ?? signal}) before listening\n${out}${err}`));
    });
  });
}

function waitForExit(child: ChildProcess, signal: NodeJS.Signals): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const force = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(force);
      resolve();
    });
    child.kill(signal);
  });
}

export async function startService(options: ServiceOptions = {}): Promise<RunningService> {
  const ownDir = !options.dataDir;
  const dataDir = options.dataDir ?? (await mkdtemp(path.join(tmpdir(), 'vesmoro-service-')));
  const baseArgs = ['--data-dir', dataDir];
  if (options.demoData) baseArgs.push('--demo-data');
  if (options.accessTokenTtlSeconds) baseArgs.push('--access-token-ttl', String(options.accessTokenTtlSeconds));
  if (options.webRoot) baseArgs.push('--web-root', options.webRoot);
  baseArgs.push(...(options.extraArgs ?? []));

  let { child, origin, output } = await launch(['--listen', `127.0.0.1:${options.port ?? 0}`, ...baseArgs]);
  // A restart keeps the port, so clients and stored URLs stay valid.
  const port = new URL(origin).port;
  const service: RunningService = {
    origin,
    dataDir,
    process: child,
    async stop() {
      await waitForExit(service.process, 'SIGTERM');
      if (ownDir) await rm(dataDir, { recursive: true, force: true });
    },
    async restart() {
      await waitForExit(service.process, 'SIGTERM');
      ({ child, origin, output } = await launch(['--listen', `127.0.0.1:${port}`, ...baseArgs]));
      service.process = child;
      service.origin = origin;
    },
    async kill() {
      await waitForExit(service.process, 'SIGKILL');
    },
    output: () => output(),
  };
  return service;
}

export type ApiAnswer = { status: number; body: any; headers: Headers };

/** One JSON call to the REST API (`path` relative to /api). */
export async function api(
  service: { origin: string },
  method: string,
  apiPath: string,
  body?: unknown,
  token?: string,
  headers: Record<string, string> = {},
): Promise<ApiAnswer> {
  const all: Record<string, string> = { ...headers };
  if (token) all.authorization = `Bearer ${token}`;
  if (body !== undefined) all['content-type'] = 'application/json';
  const res = await fetch(`${service.origin}/api${apiPath}`, {
    method,
    headers: all,
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await res.text();
  let parsed: any = null;
  try {
    parsed = text ? JSON.parse(text) : null;
  } catch {
    parsed = text;
  }
  return { status: res.status, body: parsed, headers: res.headers };
}

export type SignedIn = {
  user: { id: string; username: string; displayName: string; email: string; [key: string]: unknown };
  accessToken: string;
  refreshToken: string;
  password: string;
};

/** The current versions of every required legal document, as registration needs them. */
export async function requiredDocuments(service: { origin: string }): Promise<{ slug: string; version: string }[]> {
  const catalog = await api(service, 'GET', '/legal/catalog');
  return catalog.body.documents
    .filter((d: any) => d.requiredForRegistration)
    .map((d: any) => ({ slug: d.slug, version: d.version }));
}

/** Registers a user (a unique name from `prefix`) and returns the sign-in result. */
export async function registerUser(
  service: { origin: string },
  prefix = 'user',
  password = 'correct-horse-battery',
): Promise<SignedIn> {
  const username = `${prefix}${randomUUID().slice(0, 8)}`.toLowerCase();
  const res = await api(service, 'POST', '/auth/register', {
    username,
    email: `${username}@example.test`,
    password,
    acceptedLegalDocuments: await requiredDocuments(service),
  });
  if (res.status !== 200) throw new Error(`register failed: ${res.status} ${JSON.stringify(res.body)}`);
  return { ...res.body, password };
}

export async function loginUser(service: { origin: string }, identifier: string, password: string): Promise<SignedIn> {
  const res = await api(service, 'POST', '/auth/login', { identifier, password });
  if (res.status !== 200) throw new Error(`login failed: ${res.status} ${JSON.stringify(res.body)}`);
  return { ...res.body, password };
}
