// The session tokens in the system's credential store: gnome-keyring on a private D-Bus session
// keeps them across a restart of the host; without a credential store the calls fail and the
// tokens are written nowhere.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, type ChildProcess } from "node:child_process";
import { mkdir, mkdtemp, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { invoke, startHost } from "../support/host.ts";

const ACCESS = "eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjQxMDI0NDQ4MDB9.access-token-under-test";
const REFRESH = "refresh-token-under-test-7f3c";

interface Session {
  address: string;
  stop(): Promise<void>;
}

function exited(child: ChildProcess): Promise<void> {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once("exit", () => resolve());
  });
}

// A private session bus, optionally with an unlocked gnome-keyring serving the Secret Service.
async function startSession(withKeyring: boolean): Promise<Session> {
  const dir = await mkdtemp(path.join(tmpdir(), "vesmoro-session-"));
  await mkdir(path.join(dir, "runtime"), { mode: 0o700 });
  // No service directories: nothing is started on demand, so the bus has a Secret Service only
  // when the test starts one.
  const config = path.join(dir, "bus.conf");
  await writeFile(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
    <allow receive_sender="*"/><allow receive_requested_reply="true"/>
  </policy>
</busconfig>
`,
  );
  const bus = spawn("dbus-daemon", [`--config-file=${config}`, "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = await new Promise<string>((resolve, reject) => {
    let text = "";
    bus.stdout!.on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(text.trim());
    });
    bus.once("exit", () => reject(new Error("dbus-daemon ended")));
  });
  const children: ChildProcess[] = [bus];
  if (withKeyring) {
    const keyring = spawn("gnome-keyring-daemon", ["--unlock", "--components=secrets", "--foreground"], {
      stdio: ["pipe", "ignore", "inherit"],
      env: {
        ...process.env,
        HOME: dir,
        XDG_DATA_HOME: path.join(dir, "data"),
        XDG_RUNTIME_DIR: path.join(dir, "runtime"),
        DBUS_SESSION_BUS_ADDRESS: address,
      },
    });
    keyring.stdin!.end("test-keyring-password");
    children.push(keyring);
    // The keyring answers once it owns the Secret Service name on the bus.
    const deadline = Date.now() + 10_000;
    while (!(await ownsSecretService(address))) {
      if (Date.now() > deadline) throw new Error("gnome-keyring did not start");
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  return {
    address,
    stop: async () => {
      for (const child of children.reverse()) {
        child.kill("SIGTERM");
        await exited(child);
      }
      await rm(dir, { recursive: true, force: true });
    },
  };
}

function ownsSecretService(address: string): Promise<boolean> {
  return new Promise((resolve) => {
    const child = spawn(
      "dbus-send",
      ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
       "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"],
      { stdio: ["ignore", "pipe", "ignore"], env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address } },
    );
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    child.on("exit", () => resolve(out.includes("boolean true")));
  });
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
  let session: Session;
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
  let session: Session;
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
