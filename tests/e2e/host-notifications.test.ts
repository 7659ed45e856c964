// Notifications from the page reach the system's notification service (a small server on a
// private D-Bus session), and a click on an action comes back to the page's listener with the
// notification's data.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import type { ChildProcess } from "node:child_process";
import { writeFile } from "node:fs/promises";
import path from "node:path";
import readline from "node:readline";
import { startDbusSession, type DbusSession } from "../support/dbus-session.ts";
import { invoke, startHost, type RunningHost } from "../support/host.ts";

// A freedesktop notification server: reports each Notify call as a JSON line and emits
// ActionInvoked for "<id> <action>" lines on its input.
const SERVER = String.raw`
import json, sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

IFACE = "org.freedesktop.Notifications"
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()

class Server(dbus.service.Object):
    def __init__(self):
        self.name = dbus.service.BusName(IFACE, bus)
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.next_id = 1

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        nid = self.next_id
        self.next_id += 1
        print(json.dumps({"id": nid, "app": str(app), "summary": str(summary), "body": str(body),
                          "actions": [str(a) for a in actions]}), flush=True)
        return nid

    @dbus.service.method(IFACE, out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.method(IFACE, out_signature="ssss")
    def GetServerInformation(self):
        return ("test-server", "vesmoro", "1", "1.2")

    @dbus.service.method(IFACE, in_signature="u")
    def CloseNotification(self, nid):
        self.NotificationClosed(nid, 3)

    @dbus.service.signal(IFACE, signature="us")
    def ActionInvoked(self, nid, action):
        pass

    @dbus.service.signal(IFACE, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

server = Server()
loop = GLib.MainLoop()

def on_input(source, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    nid, action = line.split()
    server.ActionInvoked(dbus.UInt32(int(nid)), action)
    return True

GLib.io_add_watch(sys.stdin, GLib.IO_IN, on_input)
loop.run()
`;

interface Shown {
  id: number;
  summary: string;
  body: string;
  actions: string[];
}

let session: DbusSession;
let server: ChildProcess;
let host: RunningHost;
const shown: Shown[] = [];

before(async () => {
  session = await startDbusSession();
  const script = path.join(session.dir, "notification-server.py");
  await writeFile(script, SERVER);
  server = session.spawn("/usr/bin/python3", [script], "pipe");
  readline.createInterface({ input: server.stdout! }).on("line", (line) => shown.push(JSON.parse(line)));
  await session.waitForName("org.freedesktop.Notifications");
  host = await startHost({ env: { DBUS_SESSION_BUS_ADDRESS: session.address } });
});

after(async () => {
  await host?.stop();
  await session?.stop();
});

async function eventually<T>(what: string, probe: () => Promise<T | undefined> | T | undefined): Promise<T> {
  const deadline = Date.now() + 15_000;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

test("the page's notification interface is the host's, and permission comes from the service", async () => {
  assert.deepEqual(await invoke(host.page, "plugin:notification|is_permission_granted"), { ok: true, value: true });
  const permission = await host.page.evaluate(async () => {
    const before = Notification.permission;
    const asked = await Notification.requestPermission();
    return { before, asked, after: Notification.permission };
  });
  assert.deepEqual(permission, { before: "granted", asked: "granted", after: "granted" });
});

test("a page notification is shown with its title, body and action; a click reaches the listener with extra", async () => {
  const extra = { kind: "notification", notificationId: "n-42", serverId: "s-1", channelId: "c-7", messageId: null };
  await host.page.evaluate(async (extra) => {
    const bridge = (window as any).__VESMORO_HOST__;
    const w = window as any;
    w.actions = [];
    await bridge.invoke("plugin:notification|register_action_types", {
      types: [{ id: "vesmoro-notification-actions", actions: [{ id: "open-notification", title: "Aç", foreground: true }] }],
    });
    const channel = bridge.channel((message: unknown) => w.actions.push(message));
    await bridge.invoke("plugin:notification|register_listener", { event: "actionPerformed", handler: channel });
    new Notification("Ayşe mentioned you", {
      body: "Ses kanalına gel",
      actionTypeId: "vesmoro-notification-actions",
      extra,
    } as NotificationOptions);
  }, extra);

  const notification = await eventually("the notification", () => shown.find((n) => n.summary === "Ayşe mentioned you"));
  assert.equal(notification.body, "Ses kanalına gel");
  assert.equal(notification.app, "Vesmoro");
  const pairs = Object.fromEntries(
    notification.actions.flatMap((v, i, all) => (i % 2 === 0 ? [[v, all[i + 1]]] : [])),
  );
  assert.equal(pairs["open-notification"], "Aç");

  server.stdin!.write(`${notification.id} open-notification\n`);
  const [message] = await eventually("the action", async () => {
    const actions = (await host.page.evaluate(() => (window as any).actions)) as any[];
    return actions.length ? actions : undefined;
  });
  assert.equal(message.actionId, "open-notification");
  assert.deepEqual(message.extra, extra);
  assert.equal(message.title, "Ayşe mentioned you");

  // An action on a notification the host did not show reaches nobody.
  server.stdin!.write(`9999 open-notification\n`);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(((await host.page.evaluate(() => (window as any).actions)) as any[]).length, 1);
});
