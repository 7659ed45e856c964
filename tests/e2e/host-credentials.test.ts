// The session tokens in the system's credential store: gnome-keyring on a private D-Bus session
// keeps them across a restart of the host; without a credential store the calls fail and the
// tokens are written nowhere.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readdir, readFile } from "node:fs/promises";
import path from "node:path";
import { startDbusSession, type DbusSession } from "../support/dbus-session.ts";
import { invoke, startHost } from "../support/host.ts";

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
