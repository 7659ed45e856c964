// Notifications from the page reach the system's notification service (a small server on a
// private D-Bus session), and a click on an action comes back to the page's listener with the
// notification's data.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startDbusSession, type DbusSession } from "../support/dbus-session.ts";
import { invoke, startHost, type RunningHost } from "../support/host.ts";
import { startNotificationServer, type NotificationServer } from "../support/notifications.ts";


let session: DbusSession;
let server: NotificationServer;
let host: RunningHost;

before(async () => {
  session = await startDbusSession();
  server = await startNotificationServer(session);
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

  const notification = await server.waitFor((n) => n.summary === "Ayşe mentioned you", 15_000);
  assert.equal(notification.body, "Ses kanalına gel");
  assert.equal(notification.app, "Vesmoro");
  const pairs = Object.fromEntries(
    notification.actions.flatMap((v, i, all) => (i % 2 === 0 ? [[v, all[i + 1]]] : [])),
  );
  assert.equal(pairs["open-notification"], "Aç");

  server.invokeAction(notification.id, "open-notification");
  const [message] = await eventually("the action", async () => {
    const actions = (await host.page.evaluate(() => (window as any).actions)) as any[];
    return actions.length ? actions : undefined;
  });
  assert.equal(message.actionId, "open-notification");
  assert.deepEqual(message.extra, extra);
  assert.equal(message.title, "Ayşe mentioned you");

  // An action on a notification the host did not show reaches nobody.
  server.invokeAction(9999, "open-notification");
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(((await host.page.evaluate(() => (window as any).actions)) as any[]).length, 1);
});
