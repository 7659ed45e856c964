// Starts the real desktop host under Xvfb and drives its web view over the
// DevTools protocol (QTWEBENGINE_REMOTE_DEBUGGING), as design.md section 3 says.
import { execFile, execFileSync, spawn, type ChildProcess } from "node:child_process";
import { promisify } from "node:util";
import { mkdir, mkdtemp, readdir, readFile, readlink, rm } from "node:fs/promises";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import puppeteer, { type Browser, type Page } from "puppeteer-core";

export const CONTENT_ORIGIN = "vesmoro-app://app";

export interface HostOptions {
  /** Command-line arguments after the program name. */
  args?: string[];
  /** Extra environment for the host. */
  env?: Record<string, string>;
  /** Use this home folder and keep it after stop (for restarts); else a fresh one is made and removed. */
  home?: string;
  /**
   * Run the host (with its Xvfb) inside this network namespace; its DevTools
   * port is then carried out to the same port on the test's loopback.
   */
  namespace?: { pid: number; exposePort(port: number): Promise<void> };
}

export interface RunningHost {
  browser: Browser;
  /** The main window's page, already on vesmoro-app://app. */
  page: Page;
  debugPort: number;
  home: string;
  /** Standard output and error of the host so far (for failure messages). */
  output(): string;
  /** Ends the host the way the system's quit does (SIGTERM); resolves to its exit status. */
  stop(): Promise<number | null>;
}

export function hostExecutable(): string {
  const build = process.env.VESMORO_BUILD_DIR;
  if (!build) throw new Error("VESMORO_BUILD_DIR is not set");
  return path.join(build, "host", "vesmoro");
}

/** A TCP port on loopback that nothing listens on right now. */
export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as net.AddressInfo;
      server.close(() => resolve(port));
    });
  });
}

/** True when something accepts TCP connections on 127.0.0.1:port. */
export async function isListening(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = net.connect({ host: "127.0.0.1", port });
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

async function waitFor<T>(what: string, timeoutMs: number, probe: () => Promise<T | undefined>, log: () => string): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; host output:\n${log()}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

// The host runs as a child of xvfb-run; its pid, found through its parent.
function hostPid(runner: ChildProcess): number | undefined {
  try {
    const rows = execFileSync("ps", ["-o", "pid=,comm=", "--ppid", String(runner.pid)], { encoding: "utf8" });
    const row = rows.split("\n").map((r) => r.trim().split(/\s+/)).find(([, name]) => name === "vesmoro");
    return row ? Number(row[0]) : undefined;
  } catch {
    return undefined;
  }
}

// SIGTERM to the host alone, as the system's quit would send it; xvfb-run then
// ends with the host's status. Whatever is left after 10 s is killed.
function stopHost(runner: ChildProcess): Promise<number | null> {
  return new Promise((resolve) => {
    if (runner.exitCode !== null || runner.signalCode !== null) return resolve(runner.exitCode);
    const killGroup = () => {
      try {
        process.kill(-runner.pid!, "SIGKILL");
      } catch {
        /* already gone */
      }
    };
    // No host left: it has ended (or restarted itself) and xvfb-run is on its
    // way out with the host's status; give it a moment before killing.
    const pid = hostPid(runner);
    const timer = setTimeout(killGroup, pid ? 10_000 : 3_000);
    runner.once("exit", (code) => {
      clearTimeout(timer);
      resolve(code);
    });
    try {
      if (pid) process.kill(pid, "SIGTERM");
    } catch {
      // It ended between the look-up and the signal (a killed host being reaped).
    }
  });
}

/** Starts the host with a private home and XDG folders and connects to it. */
export async function startHost(options: HostOptions = {}): Promise<RunningHost> {
  const home = options.home ?? (await mkdtemp(path.join(tmpdir(), "vesmoro-host-")));
  const runtime = path.join(home, "runtime");
  await mkdir(runtime, { mode: 0o700, recursive: true });
  const debugPort = await freePort();
  let log = "";
  const xvfb = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", hostExecutable(), ...(options.args ?? [])];
  const command = options.namespace
    ? ["nsenter", "-t", String(options.namespace.pid), "-n", "setpriv", "--pdeathsig", "KILL", ...xvfb]
    : xvfb;
  const child = spawn(command[0], command.slice(1), {
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, ".config"),
      XDG_DATA_HOME: path.join(home, ".local", "share"),
      XDG_CACHE_HOME: path.join(home, ".cache"),
      XDG_RUNTIME_DIR: runtime,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
      QTWEBENGINE_DISABLE_SANDBOX: "1",
      ...options.env,
    },
  });
  child.stdout!.on("data", (d) => (log += d));
  child.stderr!.on("data", (d) => (log += d));
  const output = () => log;
  const stop = async () => {
    const status = await stopHost(child);
    if (!options.home) await rm(home, { recursive: true, force: true });
    return status;
  };

  try {
    if (options.namespace) await options.namespace.exposePort(debugPort);
    const browserURL = `http://127.0.0.1:${debugPort}`;
    await waitFor("the DevTools endpoint", 60_000, async () => {
      if (child.exitCode !== null) throw new Error(`host exited with ${child.exitCode}:\n${log}`);
      const res = await fetch(`${browserURL}/json/version`, { signal: AbortSignal.timeout(5_000) });
      return res.ok ? true : undefined;
    }, output);
    const browser = await puppeteer.connect({ browserURL, defaultViewport: null });
    const target = await browser.waitForTarget((t) => t.type() === "page" && t.url().startsWith(CONTENT_ORIGIN), {
      timeout: 60_000,
    });
    const page = (await target.page())!;
    await waitFor("the host bridge", 30_000, () =>
      page.evaluate(() => (typeof (window as any).__VESMORO_HOST__ === "object" ? true : undefined)), output);
    return {
      browser,
      page,
      debugPort,
      home,
      output,
      stop: async () => {
        await browser.disconnect().catch(() => undefined);
        return stop();
      },
    };
  } catch (error) {
    await stop();
    throw error;
  }
}

/** Calls window.__VESMORO_HOST__.invoke in the page; resolves to {ok, value}. */
export async function invoke(page: Page, command: string, args?: unknown): Promise<{ ok: boolean; value: unknown }> {
  return page.evaluate(
    (c, a) =>
      (window as any).__VESMORO_HOST__.invoke(c, a).then(
        (value: unknown) => ({ ok: true, value }),
        (value: unknown) => ({ ok: false, value }),
      ),
    command,
    args as any,
  );
}

/**
 * A later launch of the program in the running host's session, as the desktop starts it for a
 * link: same home and runtime folders, so the single-instance hand-over finds the first one.
 */
export function launchSecondInstance(
  host: Pick<RunningHost, "home">,
  args: string[],
  env: Record<string, string> = {},
): Promise<{ code: number | null; output: string }> {
  return new Promise((resolve, reject) => {
    const child = spawn("xvfb-run", ["-a", hostExecutable(), ...args], {
      stdio: ["ignore", "pipe", "pipe"],
      env: {
        ...process.env,
        HOME: host.home,
        XDG_CONFIG_HOME: path.join(host.home, ".config"),
        XDG_DATA_HOME: path.join(host.home, ".local", "share"),
        XDG_RUNTIME_DIR: path.join(host.home, "runtime"),
        QTWEBENGINE_DISABLE_SANDBOX: "1",
        ...env,
      },
    });
    let output = "";
    child.stdout!.on("data", (d) => (output += d));
    child.stderr!.on("data", (d) => (output += d));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`the second launch did not end; output:\n${output}`));
    }, 30_000);
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve({ code, output });
    });
  });
}

/** The X display and credentials a running host uses, read from the host process itself. */
export async function hostDisplay(host: Pick<RunningHost, "debugPort">): Promise<Record<string, string>> {
  for (const pid of await readdir("/proc")) {
    if (!/^\d+$/.test(pid)) continue;
    const exe = await readlink(`/proc/${pid}/exe`).catch(() => "");
    if (exe !== hostExecutable()) continue;
    const env = Object.fromEntries(
      (await readFile(`/proc/${pid}/environ`, "utf8").catch(() => ""))
        .split("\0")
        .filter(Boolean)
        .map((entry) => [entry.slice(0, entry.indexOf("=")), entry.slice(entry.indexOf("=") + 1)]),
    );
    if (env.QTWEBENGINE_REMOTE_DEBUGGING === `127.0.0.1:${host.debugPort}`) {
      return { DISPLAY: env.DISPLAY, XAUTHORITY: env.XAUTHORITY ?? "" };
    }
  }
  throw new Error("the host process was not found");
}

/** Runs xdotool against `display`. */
export async function xdotool(display: Record<string, string>, ...args: string[]): Promise<void> {
  await promisify(execFile)("xdotool", args, { env: { ...process.env, ...display } });
}
