// Global shortcuts under Xvfb: a registered combination pressed and released with xdotool is
// reported on the caller's channel as Pressed then Released; other keys report nothing.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, type ChildProcess } from "node:child_process";
import { hostDisplay, invoke, startHost, xdotool as xdotoolOn, type RunningHost } from "../support/host.ts";
import { startDbusSession, type DbusSession } from "../support/dbus-session.ts";
import { startTrayWatcher } from "../support/tray.ts";

let host: RunningHost;
let session: DbusSession | undefined;
let display: Record<string, string>;

async function xdotool(...args: string[]): Promise<void> {
  await xdotoolOn(display, ...args);
}

async function messages(): Promise<any[]> {
  return host.page.evaluate(() => (window as any).shortcutMessages);
}

async function settled(): Promise<any[]> {
  // Key events travel X server -> host -> page; give them a moment, then read.
  await new Promise((r) => setTimeout(r, 700));
  return messages();
}

before(async () => {
  // A tray to come back through, so the login launch really starts hidden.
  session = await startDbusSession();
  await startTrayWatcher(session);
  host = await startHost({ args: ["--hidden"], env: { DBUS_SESSION_BUS_ADDRESS: session.address } });
  display = await hostDisplay(host);
  await host.page.evaluate(() => {
    const w = window as any;
    w.shortcutMessages = [];
    w.shortcutChannel = w.__VESMORO_HOST__.channel((m: unknown) => w.shortcutMessages.push(m));
  });
});

after(async () => {
  await host?.stop();
  await session?.stop();
});

test("a registered shortcut held and let go reports Pressed then Released, while the window is hidden", async () => {
  const registered = await host.page.evaluate(() =>
    (window as any).__VESMORO_HOST__.invoke("plugin:global-shortcut|register", {
      shortcuts: ["Alt+Shift+V"],
      handler: (window as any).shortcutChannel,
    }),
  );
  assert.equal(registered, null);
  assert.deepEqual(await invoke(host.page, "plugin:global-shortcut|is_registered", { shortcut: "Alt+Shift+V" }), {
    ok: true,
    value: true,
  });

  // Held past the X server's key-repeat delay: repeats must not read as extra presses.
  await xdotool("keydown", "alt+shift+v");
  await new Promise((r) => setTimeout(r, 1500));
  await xdotool("keyup", "alt+shift+v");
  const got = await settled();
  assert.deepEqual(
    got.map((m) => [m.shortcut, m.state]),
    [
      ["Alt+Shift+V", "Pressed"],
      ["Alt+Shift+V", "Released"],
    ],
  );
  assert.equal(typeof got[0].id, "number");
  assert.equal(got[0].id, got[1].id);
});

test("unregistered combinations report nothing", async () => {
  const before = (await messages()).length;
  await xdotool("key", "alt+shift+b");
  await xdotool("key", "v");  // the key without its modifiers
  assert.equal((await settled()).length, before);

  assert.deepEqual(await invoke(host.page, "plugin:global-shortcut|unregister", { shortcuts: ["Alt+Shift+V"] }), {
    ok: true,
    value: null,
  });
  await xdotool("key", "alt+shift+v");
  assert.equal((await settled()).length, before);
  assert.deepEqual(await invoke(host.page, "plugin:global-shortcut|is_registered", { shortcut: "Alt+Shift+V" }), {
    ok: true,
    value: false,
  });
});

test("a combination outside the shortcut format is refused", async () => {
  const refused = await host.page.evaluate(() =>
    (window as any).__VESMORO_HOST__
      .invoke("plugin:global-shortcut|register", { shortcuts: ["Hyper+V"], handler: (window as any).shortcutChannel })
      .then(() => "registered", (error: unknown) => String(error)),
  );
  assert.match(refused, /invalid shortcut: Hyper\+V/);
});

// Another X client holding a combination: Xlib through ctypes grabs it on the root window, as a
// program with its own global shortcut would, and keeps it until its input closes.
const GRAB_SCRIPT = `
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("no display")
keycode = x.XKeysymToKeycode(d, x.XStringToKeysym(sys.argv[1].encode()))
SHIFT, MOD1, GRAB_ASYNC = 1, 8, 1
x.XGrabKey(d, keycode, SHIFT | MOD1, x.XDefaultRootWindow(d), 0, GRAB_ASYNC, GRAB_ASYNC)
x.XSync(d, 0)  # a refused grab ends this process through Xlib's error handler before the line below
print("grabbed", flush=True)
sys.stdin.read()
`;

/** Grabs Alt+Shift+<key> as another program; resolves once the X server has granted it. */
async function holdElsewhere(key: string): Promise<ChildProcess> {
  const child = spawn("python3", ["-c", GRAB_SCRIPT, key], { env: { ...process.env, ...display }, stdio: ["pipe", "pipe", "pipe"] });
  let err = "";
  child.stderr!.on("data", (d) => (err += d));
  await new Promise<void>((resolve, reject) => {
    child.stdout!.on("data", (d) => String(d).includes("grabbed") && resolve());
    child.once("exit", (code) => reject(new Error(`the grabbing client ended (${code}): ${err}`)));
  });
  return child;
}

async function release(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((r) => child.once("exit", r));
  child.kill();
  await gone;
}

test("a combination another program holds is refused, and nothing of that call stays registered", async () => {
  const register = (shortcuts: string[]) =>
    host.page.evaluate(
      (list) =>
        (window as any).__VESMORO_HOST__
          .invoke("plugin:global-shortcut|register", { shortcuts: list, handler: (window as any).shortcutChannel })
          .then(() => ({ ok: true }), (error: unknown) => ({ ok: false, error: String(error) })),
      shortcuts,
    );
  const isRegistered = async (shortcut: string) =>
    (await invoke(host.page, "plugin:global-shortcut|is_registered", { shortcut })).value;

  const other = await holdElsewhere("k");
  try {
    const refused = await register(["Alt+Shift+J", "Alt+Shift+K"]);
    assert.equal(refused.ok, false);
    assert.equal(typeof refused.error, "string");
    assert.equal(await isRegistered("Alt+Shift+J"), false);
    assert.equal(await isRegistered("Alt+Shift+K"), false);
    const before = (await messages()).length;
    await xdotool("key", "alt+shift+j");
    assert.equal((await settled()).length, before);
  } finally {
    await release(other);
  }

  // Once the other program lets go, the same combination can be had.
  assert.deepEqual(await register(["Alt+Shift+K"]), { ok: true });
  const before = (await messages()).length;
  await xdotool("key", "alt+shift+k");
  const got = (await settled()).slice(before);
  assert.deepEqual(got.map((m) => [m.shortcut, m.state]), [["Alt+Shift+K", "Pressed"], ["Alt+Shift+K", "Released"]]);
  await invoke(host.page, "plugin:global-shortcut|unregister", { shortcuts: ["Alt+Shift+K"] });
});
