// A private D-Bus session bus for host tests: nothing on it is started on demand, so a service
// (a keyring, a notification server) exists only when the test starts one, or when it puts a
// service file into `serviceDir` for the bus to start it on demand.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";

export interface DbusSession {
  address: string;
  /** A scratch folder for services started on this bus. */
  dir: string;
  /** The bus's folder of on-demand services (empty unless a test writes a .service file). */
  serviceDir: string;
  env: Record<string, string>;
  /** Starts a process on the bus; it is stopped with the session. */
  spawn(command: string, args: string[], stdin?: "pipe" | "ignore"): ChildProcess;
  /** Waits until some client owns `name` on the bus. */
  waitForName(name: string, timeoutMs?: number): Promise<void>;
  stop(): Promise<void>;
}

function exited(child: ChildProcess): Promise<void> {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once("exit", () => resolve());
  });
}

export async function startDbusSession(): Promise<DbusSession> {
  const dir = await mkdtemp(path.join(tmpdir(), "vesmoro-dbus-"));
  await mkdir(path.join(dir, "runtime"), { mode: 0o700 });
  const serviceDir = path.join(dir, "services");
  await mkdir(serviceDir);
  const config = path.join(dir, "bus.conf");
  await writeFile(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${dir}</listen>
  <servicedir>${serviceDir}</servicedir>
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
  const env = {
    HOME: dir,
    XDG_DATA_HOME: path.join(dir, "data"),
    XDG_RUNTIME_DIR: path.join(dir, "runtime"),
    DBUS_SESSION_BUS_ADDRESS: address,
  };
  const children: ChildProcess[] = [bus];

  const nameHasOwner = (name: string) =>
    new Promise<boolean>((resolve) => {
      const child = spawn(
        "dbus-send",
        ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
         "org.freedesktop.DBus.NameHasOwner", `string:${name}`],
        { stdio: ["ignore", "pipe", "ignore"], env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address } },
      );
      let out = "";
      child.stdout.on("data", (d) => (out += d));
      child.on("exit", () => resolve(out.includes("boolean true")));
    });

  return {
    address,
    dir,
    serviceDir,
    env,
    spawn(command, args, stdin = "ignore") {
      const child = spawn(command, args, { stdio: [stdin, "pipe", "inherit"], env: { ...process.env, ...env } });
      children.push(child);
      return child;
    },
    async waitForName(name, timeoutMs = 10_000) {
      const deadline = Date.now() + timeoutMs;
      while (!(await nameHasOwner(name))) {
        if (Date.now() > deadline) throw new Error(`nothing took ${name} on the test bus`);
        await new Promise((r) => setTimeout(r, 100));
      }
    },
    async stop() {
      for (const child of children.reverse()) {
        child.kill("SIGTERM");
        await exited(child);
      }
      await rm(dir, { recursive: true, force: true });
    },
  };
}
