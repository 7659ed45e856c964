// The first run as root (fresh VMs and containers): the run script says in one
// line that the web engine's sandbox is off for that reason and opens the app;
// the program alone never turns the sandbox off. The script runs an existing
// build (VESMORO_PREBUILT_DIR) in a private network namespace, so its service
// and media server on their default ports meet nobody else's.
import assert from "node:assert/strict";
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";
import { hostExecutable } from "../support/host.ts";

const BUILD = process.env.VESMORO_BUILD_DIR ?? "";
const SOURCE = process.env.VESMORO_SOURCE_DIR ?? path.resolve(import.meta.dirname, "..", "..");
const ROOT_LINE = "[run] The web engine's sandbox is off because you are running as root.";
const isRoot = process.getuid?.() === 0;

function desktopEnv(home: string): NodeJS.ProcessEnv {
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, ".config"),
    XDG_DATA_HOME: path.join(home, ".local", "share"),
    XDG_CACHE_HOME: path.join(home, ".cache"),
    XDG_RUNTIME_DIR: home,
  };
  delete env.QTWEBENGINE_DISABLE_SANDBOX;
  delete env.QTWEBENGINE_CHROMIUM_FLAGS;
  return env;
}

// Starts `command` under Xvfb in a network namespace of its own, as a process group.
function inNamespace(command: string[], env: NodeJS.ProcessEnv): { child: ChildProcess; output(): string } {
  const child = spawn("setpriv", ["--pdeathsig", "KILL", "unshare", "-n", "sh", "-ec",
    'ip link set lo up; exec xvfb-run -a -s "-screen 0 1280x800x24" "$@"', "sh", ...command], {
    detached: true, stdio: ["ignore", "pipe", "pipe"], env,
  });
  let log = "";
  child.stdout!.on("data", (d) => (log += d));
  child.stderr!.on("data", (d) => (log += d));
  return { child, output: () => log };
}

function ended(child: ChildProcess, timeoutMs: number): Promise<number | null> {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve(child.exitCode);
    const timer = setTimeout(() => resolve(null), timeoutMs);
    child.once("exit", (code) => { clearTimeout(timer); resolve(code); });
  });
}

async function stopGroup(child: ChildProcess): Promise<void> {
  try { process.kill(-child.pid!, "SIGTERM"); } catch { return; }
  if ((await ended(child, 15_000)) === null && child.exitCode === null) {
    try { process.kill(-child.pid!, "SIGKILL"); } catch { /* gone */ }
    await ended(child, 5_000);
  }
}

// The pages the host's DevTools endpoint lists, asked from inside the namespace.
async function pagesIn(nsPid: number, port: number): Promise<Array<{ type: string; url: string }>> {
  const { stdout } = await promisify(execFile)("nsenter", ["-t", String(nsPid), "-n", process.execPath, "-e",
    `fetch("http://127.0.0.1:${port}/json/list").then((r) => r.text()).then((t) => process.stdout.write(t))`]);
  return JSON.parse(stdout);
}

test("run as root: one line about the sandbox, then the app opens", { skip: isRoot ? false : "needs root", timeout: 240_000 }, async () => {
  const home = await mkdtemp(path.join(tmpdir(), "vesmoro-first-run-"));
  const env = { ...desktopEnv(home), VESMORO_PREBUILT_DIR: BUILD, QTWEBENGINE_REMOTE_DEBUGGING: "127.0.0.1:9222" };
  const run = inNamespace([path.join(SOURCE, "scripts", "run.sh")], env);
  try {
    let pages: Array<{ type: string; url: string }> = [];
    const deadline = Date.now() + 180_000;
    while (!pages.some((p) => p.type === "page" && p.url.startsWith("vesmoro-app://app"))) {
      assert.equal(run.child.exitCode, null, `the run script ended:\n${run.output()}`);
      assert.ok(Date.now() < deadline, `the app did not open:\n${run.output()}`);
      await new Promise((r) => setTimeout(r, 500));
      pages = await pagesIn(run.child.pid!, 9222).catch(() => []);
    }
    const lines = run.output().split("\n");
    // One line of the script's own, and the engine took the setting from it.
    assert.deepEqual(lines.filter((l) => l.startsWith("[run]") && l.includes("sandbox")), [ROOT_LINE], run.output());
    assert.match(run.output(), /^Sandboxing disabled by user\.$/m);
    assert.match(run.output(), /\[run\] vesmoro-service: listening on http:\/\/127\.0\.0\.1:5080/);
  } finally {
    await stopGroup(run.child);
    await rm(home, { recursive: true, force: true });
  }
});

test("the program alone keeps the sandbox on, even for root", { skip: isRoot ? false : "needs root", timeout: 120_000 }, async () => {
  const home = await mkdtemp(path.join(tmpdir(), "vesmoro-first-run-"));
  const run = inNamespace([hostExecutable()], desktopEnv(home));
  try {
    const status = await ended(run.child, 90_000);
    assert.notEqual(status, null, `the host kept running without a sandbox:\n${run.output()}`);
    assert.notEqual(status, 0);
    assert.match(run.output(), /Running as root without --no-sandbox is not supported/);
  } finally {
    await stopGroup(run.child);
    await rm(home, { recursive: true, force: true });
  }
});
