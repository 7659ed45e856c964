// A freedesktop notification server on a test's private D-Bus session: each
// Notify call is recorded, and a test can click one of its actions as a
// desktop would (ActionInvoked).
import { writeFile } from "node:fs/promises";
import path from "node:path";
import readline from "node:readline";
import type { DbusSession } from "./dbus-session.ts";

// Reports each Notify call as a JSON line and emits ActionInvoked for
// "<id> <action>" lines on its input.
export const NOTIFICATION_SERVER = String.raw`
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

export interface ShownNotification {
  id: number;
  app: string;
  summary: string;
  body: string;
  actions: string[];
}

export interface NotificationServer {
  /** Every notification shown so far, oldest first. */
  shown: ShownNotification[];
  /** Resolves with the first shown notification that `match` accepts. */
  waitFor(match: (n: ShownNotification) => boolean, timeoutMs?: number): Promise<ShownNotification>;
  /** Clicks an action of a shown notification, as the desktop would. */
  invokeAction(id: number, action: string): void;
}

/** Starts the server on the session; it ends with the session. */
export async function startNotificationServer(session: DbusSession): Promise<NotificationServer> {
  const script = path.join(session.dir, "notification-server.py");
  await writeFile(script, NOTIFICATION_SERVER);
  const server = session.spawn("/usr/bin/python3", [script], "pipe");
  const shown: ShownNotification[] = [];
  readline.createInterface({ input: server.stdout! }).on("line", (line) => shown.push(JSON.parse(line)));
  await session.waitForName("org.freedesktop.Notifications");
  return {
    shown,
    async waitFor(match, timeoutMs = 30_000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const found = shown.find(match);
        if (found) return found;
        if (Date.now() > deadline) throw new Error(`no such notification; shown: ${JSON.stringify(shown)}`);
        await new Promise((r) => setTimeout(r, 100));
      }
    },
    invokeAction(id, action) {
      server.stdin!.write(`${id} ${action}\n`);
    },
  };
}
