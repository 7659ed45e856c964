// The desktop's side of the tray for host tests: a StatusNotifierWatcher on the test's private
// D-Bus session, so the host's tray icon registers there as a StatusNotifierItem, and a way to
// choose an entry of the item's exported menu (com.canonical.dbusmenu) as a desktop panel would.
import type { ChildProcess } from "node:child_process";
import { writeFile } from "node:fs/promises";
import path from "node:path";
import readline from "node:readline";
import type { DbusSession } from "./dbus-session.ts";

const WATCHER = String.raw`
import json, sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
PROPS = "org.freedesktop.DBus.Properties"
MENU = "com.canonical.dbusmenu"
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
items = []

def say(record):
    print(json.dumps(record), flush=True)

class Watcher(dbus.service.Object):
    def __init__(self):
        self.name = dbus.service.BusName(WATCHER, bus)
        super().__init__(bus, "/StatusNotifierWatcher")

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names itself by bus name, or by object path on the caller's connection.
        entry = (str(sender), str(service)) if str(service).startswith("/") else (str(service), "/StatusNotifierItem")
        items.append(entry)
        self.StatusNotifierItemRegistered(entry[0] + entry[1])
        say({"registered": entry[0], "path": entry[1]})

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    def props(self):
        return {"IsStatusNotifierHostRegistered": dbus.Boolean(True), "ProtocolVersion": dbus.Int32(0),
                "RegisteredStatusNotifierItems": dbus.Array([a + b for a, b in items], signature="s")}

    # Qt reads the watcher's properties through introspection, so they must be listed there.
    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
</interface><interface name="org.freedesktop.DBus.Properties">
<method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
<method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
</interface></node>"""

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.props()[str(name)]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.props()

def find(layout, label):
    ident, properties, children = layout
    if str(properties.get("label", "")).replace("_", "") == label:
        return int(ident)
    for child in children:
        found = find(child, label)
        if found is not None:
            return found
    return None

def click(label):
    service, item_path = items[-1]
    item = bus.get_object(service, item_path)
    menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=PROPS)
    menu = bus.get_object(service, menu_path)
    revision, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU)
    ident = find(layout, label)
    if ident is None:
        return {"clicked": label, "ok": False, "error": "no such entry"}
    menu.Event(ident, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0), dbus_interface=MENU)
    return {"clicked": label, "ok": True}

def entries(layout, out):
    ident, properties, children = layout
    if "label" in properties:
        out.append({"label": str(properties["label"]).replace("_", ""),
                    "visible": bool(properties.get("visible", True)),
                    "enabled": bool(properties.get("enabled", True)),
                    "checked": int(properties["toggle-state"]) == 1 if "toggle-state" in properties else None})
    for child in children:
        entries(child, out)
    return out

def menu_entries():
    service, item_path = items[-1]
    item = bus.get_object(service, item_path)
    menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=PROPS)
    menu = bus.get_object(service, menu_path)
    revision, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU)
    return {"entries": entries(layout, []), "ok": True}

def on_input(source, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    try:
        request = json.loads(line)
        say(menu_entries() if "entries" in request else click(request["click"]))
    except Exception as error:
        say({"ok": False, "error": str(error)})
    return True

watcher = Watcher()
loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin, GLib.IO_IN, on_input)
loop.run()
`;

export interface TrayWatcher {
  /** Resolves once a tray item has registered with the watcher. */
  itemRegistered(timeoutMs?: number): Promise<string>;
  /** Chooses the menu entry with this label in the last registered item's menu. */
  click(label: string, timeoutMs?: number): Promise<void>;
  /** The entries of the last registered item's menu, as a panel reads them. */
  entries(timeoutMs?: number): Promise<TrayEntry[]>;
}

export interface TrayEntry {
  label: string;
  visible: boolean;
  enabled: boolean;
  /** Checkable entries: whether checked; null for plain entries. */
  checked: boolean | null;
}

/** Starts the watcher on the session; it ends with the session. */
export async function startTrayWatcher(session: DbusSession): Promise<TrayWatcher> {
  const script = path.join(session.dir, "tray-watcher.py");
  await writeFile(script, WATCHER);
  const child: ChildProcess = session.spawn("/usr/bin/python3", [script], "pipe");
  const records: Record<string, unknown>[] = [];
  readline.createInterface({ input: child.stdout! }).on("line", (line) => records.push(JSON.parse(line)));
  await session.waitForName("org.kde.StatusNotifierWatcher");

  const next = async <T>(what: string, timeoutMs: number, probe: () => T | undefined): Promise<T> => {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = probe();
      if (value !== undefined) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; watcher said ${JSON.stringify(records)}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  };
  return {
    itemRegistered: (timeoutMs = 30_000) =>
      next("a tray item", timeoutMs, () => records.find((r) => typeof r.registered === "string")?.registered as string | undefined),
    async click(label, timeoutMs = 10_000) {
      const seen = records.length;
      child.stdin!.write(`${JSON.stringify({ click: label })}\n`);
      const answer = await next(`the click on ${label}`, timeoutMs, () => records.slice(seen).find((r) => "ok" in r));
      if (answer.ok !== true) throw new Error(`tray click on ${label} failed: ${JSON.stringify(answer)}`);
    },
    async entries(timeoutMs = 10_000) {
      const seen = records.length;
      child.stdin!.write(`${JSON.stringify({ entries: true })}\n`);
      const answer = await next("the menu's entries", timeoutMs, () => records.slice(seen).find((r) => "ok" in r));
      if (answer.ok !== true) throw new Error(`reading the tray menu failed: ${JSON.stringify(answer)}`);
      return answer.entries as TrayEntry[];
    },
  };
}
