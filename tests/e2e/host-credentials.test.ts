// The session tokens in the system's credential store: gnome-keyring on a private D-Bus session
// keeps them across a restart of the host, also when the user signed in through the client's login
// screen; without a credential store the calls fail and the tokens are written nowhere. On a fresh
// desktop the keyring first asks (gcr's prompter) to create itself: signing in never waits for
// that answer, and a cancelled prompt or no session bus at all ends in a one-time notice.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { promisify } from "node:util";
import { mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { startDbusSession, type DbusSession } from "../support/dbus-session.ts";
import { invoke, startHost, type RunningHost } from "../support/host.ts";
import { startService, type RunningService } from "../support/service.ts";

const ACCESS = "eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjQxMDI0NDQ4MDB9.access-token-under-test";
const REFRESH = "refresh-token-under-test-7f3c";

// A private bus with an unlocked gnome-keyring serving the Secret Service, or with nothing.
async function startSession(withKeyring: boolean): Promise<DbusSession> {
  const session = await startDbusSession();
  if (withKeyring) {
    const keyring = session.spawn("gnome-keyring-daemon", ["--unlock", "--components=secrets", "--foreground"], "pipe");
    keyring.stdin!.end("test-keyring-password");
    await session.waitForName("org.freedesktop.secrets");
  }
  return session;
}

const run = promisify(execFile);

// gcr's prompter on a display of its own, serving the keyring's prompts on the test's bus.
async function startPrompter(session: DbusSession): Promise<{ display: string; stop(): Promise<void> }> {
  const xvfb = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const display = await new Promise<string>((resolve, reject) => {
    let text = "";
    xvfb.stdout!.on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(`:${text.trim()}`);
    });
    xvfb.once("exit", () => reject(new Error("Xvfb ended")));
  });
  // The prompter ends by itself after a while without prompts; like a desktop's bus would start
  // it on demand, it is started again whenever it ends.
  let prompter: ChildProcess;
  let stopping = false;
  const startOne = () => {
    prompter = spawn("/usr/libexec/gcr-prompter", [], {
      stdio: "ignore",
      env: { ...process.env, ...session.env, DISPLAY: display },
    });
    prompter.once("exit", () => {
      if (!stopping) startOne();
    });
  };
  startOne();
  await session.waitForName("org.gnome.keyring.SystemPrompter");
  return {
    display,
    async stop() {
      stopping = true;
      for (const child of [prompter, xvfb]) {
        if (child.exitCode !== null || child.signalCode !== null) continue;
        child.kill("SIGTERM");
        await new Promise((r) => child.once("exit", r));
      }
    },
  };
}

// The windows the prompter shows on its display (its prompt's windows have no name).
async function promptWindows(display: string): Promise<string[]> {
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--class", ""], { env: { ...process.env, DISPLAY: display } })
    .catch(() => ({ stdout: "" }));
  return stdout.split("\n").filter(Boolean);
}

async function eventually<T>(what: string, probe: () => Promise<T | undefined>, timeoutMs = 60_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

const NOT_KEPT = /sign in again next time|yeniden giriş yapman gerekecek/;

async function signIn(host: RunningHost): Promise<void> {
  await host.page.waitForSelector('input[name="identifier"]', { timeout: 60_000 });
  // Toasts go by themselves after a while: every one shown from here on is recorded.
  await host.page.evaluate(() => {
    const w = window as any;
    w.toastsSeen = [];
    new MutationObserver(() => {
      for (const card of document.querySelectorAll(".toast-card")) {
        if (!(card as any).seen) {
          (card as any).seen = true;
          w.toastsSeen.push(card.textContent ?? "");
        }
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
  await host.page.type('input[name="identifier"]', "alice");
  await host.page.type('input[name="password"]', "vesmoro-demo");
  await host.page.click('button[type="submit"]');
}

async function toasts(host: RunningHost): Promise<string[]> {
  return host.page.evaluate(() => (window as any).toastsSeen as string[]);
}

// Every file under `dir` whose bytes contain `needle`.
async function filesContaining(dir: string, needle: string): Promise<string[]> {
  const found: string[] = [];
  for (const entry of await readdir(dir, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const file = path.join(entry.parentPath ?? (entry as any).path, entry.name);
    const bytes = await readFile(file).catch(() => Buffer.alloc(0));
    if (bytes.includes(needle)) found.push(file);
  }
  return found;
}

describe("credential store", () => {
  let session: DbusSession;
  before(async () => {
    session = await startSession(true);
  });
  after(async () => {
    await session?.stop();
  });

  test("tokens survive a restart of the host", async () => {
    const env = { DBUS_SESSION_BUS_ADDRESS: session.address };
    const first = await startHost({ env });
    try {
      assert.deepEqual(await invoke(first.page, "credentials_get", { key: "accessToken" }), { ok: true, value: null });
      assert.deepEqual(await invoke(first.page, "credentials_set", { key: "accessToken", value: ACCESS }), {
        ok: true,
        value: null,
      });
      assert.deepEqual(await invoke(first.page, "credentials_set", { key: "refreshToken", value: REFRESH }), {
        ok: true,
        value: null,
      });
      // The store is not a general secret store for the page.
      const other = await invoke(first.page, "credentials_set", { key: "user", value: "x" });
      assert.equal(other.ok, false);
    } finally {
      await first.stop();
    }

    const second = await startHost({ env });
    try {
      assert.deepEqual(await invoke(second.page, "credentials_get", { key: "accessToken" }), { ok: true, value: ACCESS });
      assert.deepEqual(await invoke(second.page, "credentials_get", { key: "refreshToken" }), { ok: true, value: REFRESH });
      assert.deepEqual(await invoke(second.page, "credentials_delete", { key: "refreshToken" }), { ok: true, value: null });
      assert.deepEqual(await invoke(second.page, "credentials_get", { key: "refreshToken" }), { ok: true, value: null });
      // Deleting what is gone is not a failure.
      assert.deepEqual(await invoke(second.page, "credentials_delete", { key: "refreshToken" }), { ok: true, value: null });
    } finally {
      await second.stop();
    }
  });
});

describe("signing in through the client", () => {
  let session: DbusSession;
  let service: RunningService;
  let home: string;
  let host: RunningHost | undefined;
  before(async () => {
    session = await startSession(true);
    // The embedded client talks to the origin it was built for.
    service = await startService({ port: Number(new URL(process.env.VESMORO_API_ORIGIN!).port), demoData: true });
    home = await mkdtemp(path.join(tmpdir(), "vesmoro-signin-"));
  });
  after(async () => {
    await host?.stop();
    await service?.stop();
    await session?.stop();
    await rm(home, { recursive: true, force: true });
  });

  const start = () => startHost({ env: { DBUS_SESSION_BUS_ADDRESS: session.address }, home });
  const token = async (key: string) => (await invoke(host!.page, "credentials_get", { key })).value as string | null;

  test("the session survives a restart of the host and its tokens stay out of the web view's storage", async () => {
    host = await start();
    await host.page.waitForSelector('input[name="identifier"]', { timeout: 60_000 });
    await host.page.type('input[name="identifier"]', "alice");
    await host.page.type('input[name="password"]', "vesmoro-demo");
    await host.page.click('button[type="submit"]');
    await host.page.waitForSelector(".workspace-page", { timeout: 60_000 });
    const access = await token("accessToken");
    const refresh = await token("refreshToken");
    assert.ok(access && refresh, "the credential store holds both tokens");

    // Nothing of them in the page's storage, as the page sees it...
    // Given as text: the test's compiler would add helpers to a function that the page lacks.
    const pageStorage = (await host.page.evaluate(`(async () => JSON.stringify({
      local: Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)])),
      session: Object.fromEntries(Object.keys(sessionStorage).map((k) => [k, sessionStorage.getItem(k)])),
      databases: (await indexedDB.databases()).map((d) => d.name),
    }))()`)) as string;
    for (const [name, value] of [["accessToken", access], ["refreshToken", refresh]] as const) {
      assert.ok(!pageStorage.includes(name) && !pageStorage.includes(value), `${name} is in the page's storage: ${pageStorage}`);
    }
    assert.ok(pageStorage.includes("alice"), "the user record is kept in the page's storage");
    await host.stop();
    host = undefined;
    // ...nor anywhere in the web view's files on disk (local storage, IndexedDB, caches).
    assert.deepEqual(await filesContaining(home, access), []);
    assert.deepEqual(await filesContaining(home, refresh), []);

    host = await start();
    await host.page.waitForSelector(".workspace-page", { timeout: 60_000 });
    assert.equal(await host.page.$('input[name="identifier"]'), null);
    assert.ok(await token("refreshToken"), "the session's tokens are still in the credential store");
  });
});

describe("without a credential store", () => {
  let session: DbusSession;
  before(async () => {
    session = await startSession(false);
  });
  after(async () => {
    await session?.stop();
  });

  test("calls fail clearly and the token is written nowhere", async () => {
    const host = await startHost({ env: { DBUS_SESSION_BUS_ADDRESS: session.address } });
    try {
      const failed = { ok: false, value: "Kimlik bilgisi deposuna ulaşılamadı." };
      assert.deepEqual(await invoke(host.page, "credentials_set", { key: "accessToken", value: ACCESS }), failed);
      assert.deepEqual(await invoke(host.page, "credentials_get", { key: "accessToken" }), failed);
      assert.deepEqual(await filesContaining(host.home, ACCESS), []);
    } finally {
      await host.stop();
    }
  });
});

describe("a keyring that asks before it keeps anything", { concurrency: false }, () => {
  let service: RunningService;
  before(async () => {
    service = await startService({ port: Number(new URL(process.env.VESMORO_API_ORIGIN!).port), demoData: true });
  });
  after(async () => {
    await service?.stop();
  });

  // A bus with a keyring that has no collection yet: storing the first secret makes it ask for one.
  async function freshDesktop() {
    const session = await startDbusSession();
    session.spawn("gnome-keyring-daemon", ["--components=secrets", "--foreground"]);
    await session.waitForName("org.freedesktop.secrets");
    const host = await startHost({ env: { DBUS_SESSION_BUS_ADDRESS: session.address } });
    await host.page.waitForSelector('input[name="identifier"]', { timeout: 60_000 });
    const prompter = await startPrompter(session);
    return {
      session,
      prompter,
      host,
      async stop() {
        await host.stop();
        await prompter.stop();
        await session.stop();
      },
    };
  }

  test("sign-in is not held by an open prompt, and a cancelled one is told once", async () => {
    const desktop = await freshDesktop();
    try {
      const { host, prompter } = desktop;
      const before = (await promptWindows(prompter.display)).length;
      await signIn(host);
      await host.page.waitForSelector(".workspace-page", { timeout: 60_000 });
      // The keyring's question is on screen and unanswered while the user is already in.
      const windows = await eventually("the keyring's prompt", async () => {
        const now = await promptWindows(prompter.display);
        return now.length > before ? now : undefined;
      });
      assert.deepEqual((await toasts(host)).filter((t) => NOT_KEPT.test(t)), []);
      await host.page.waitForSelector(".server-dock-list .server-dock-button", { timeout: 60_000 });

      // Escape, as the user would press it on the prompt, until the prompt is gone.
      const xenv = { env: { ...process.env, DISPLAY: prompter.display } };
      await eventually("the prompt to close", async () => {
        await run("xdotool", ["key", "Escape"], xenv).catch(() => undefined);
        for (const window of windows.slice(before)) {
          await run("xdotool", ["key", "--window", window, "Escape"], xenv).catch(() => undefined);
        }
        await new Promise((r) => setTimeout(r, 500));
        return (await promptWindows(prompter.display)).length <= before ? true : undefined;
      });
      await eventually("the notice that the session is not kept", async () =>
        (await toasts(host)).some((t) => NOT_KEPT.test(t)) ? true : undefined);
      // The session lives on for this run.
      assert.equal(await host.page.$('input[name="identifier"]'), null);
      assert.equal((await toasts(host)).filter((t) => NOT_KEPT.test(t)).length, 1);
    } finally {
      await desktop.stop();
    }
  });

  test("a prompt nobody answers leaves the session working", async () => {
    const desktop = await freshDesktop();
    try {
      const { host, prompter } = desktop;
      const before = (await promptWindows(prompter.display)).length;
      await signIn(host);
      await host.page.waitForSelector(".workspace-page", { timeout: 60_000 });
      await eventually("the keyring's prompt", async () =>
        (await promptWindows(prompter.display)).length > before ? true : undefined);
      // Requests carry the token from memory: the workspace's data arrives while the store waits.
      await host.page.waitForSelector(".server-dock-list .server-dock-button", { timeout: 60_000 });
      assert.deepEqual((await toasts(host)).filter((t) => NOT_KEPT.test(t)), []);
    } finally {
      await desktop.stop();
    }
  });

  test("with no session bus at all the store fails at once and the user is told", async () => {
    const host = await startHost({ env: { DBUS_SESSION_BUS_ADDRESS: "" } });
    try {
      const started = Date.now();
      const answer = await invoke(host.page, "credentials_get", { key: "refreshToken" });
      const elapsed = Date.now() - started;
      assert.deepEqual(answer, { ok: false, value: "Kimlik bilgisi deposuna ulaşılamadı." });
      console.log(`credentials_get without a session bus answered in ${elapsed} ms`);
      await signIn(host);
      await host.page.waitForSelector(".workspace-page", { timeout: 60_000 });
      await eventually("the notice that the session is not kept", async () =>
        (await toasts(host)).some((t) => NOT_KEPT.test(t)) ? true : undefined);
    } finally {
      await host.stop();
    }
  });
});
