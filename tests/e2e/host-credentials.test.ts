// The session tokens in the system's credential store: gnome-keyring on a private D-Bus session
// keeps them across a restart of the host, also when the user signed in through the client's login
// screen; without a credential store the calls fail and the tokens are written nowhere.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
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
    await host.page.waitForSelector('input[name="identifier"]', { timeout: 30_000 });
    await host.page.type('input[name="identifier"]', "alice");
    await host.page.type('input[name="password"]', "vesmoro-demo");
    await host.page.click('button[type="submit"]');
    await host.page.waitForSelector(".workspace-page", { timeout: 30_000 });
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
    await host.page.waitForSelector(".workspace-page", { timeout: 30_000 });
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
