// The host's life on a desktop: a login launch ("--hidden") with no tray to come back through
// shows its window; with a tray it stays hidden, and so it does when the login launch happens
// again while the app runs, while a plain second launch shows it; the tray's voice remote follows
// the client's voice room both ways over the tray's D-Bus menu; at quit the page goes before its
// web profile.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "puppeteer-core";
import { startDbusSession, type DbusSession } from "../support/dbus-session.ts";
import { invoke, launchSecondInstance, startHost, type RunningHost } from "../support/host.ts";
import { startTrayWatcher, type TrayEntry, type TrayWatcher } from "../support/tray.ts";

async function eventually<T>(what: string, probe: () => Promise<T | undefined>, timeoutMs = 20_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

const visible = async (page: Page) => (await invoke(page, "plugin:window|is_visible")).value;

test("a login launch with no tray to come back through shows the window", async () => {
  const session = await startDbusSession();
  const host = await startHost({ args: ["--hidden"], env: { DBUS_SESSION_BUS_ADDRESS: session.address } });
  try {
    await eventually("the window", async () => ((await visible(host.page)) === true ? true : undefined));
  } finally {
    await host.stop();
    await session.stop();
  }
});

describe("with a tray", { concurrency: false }, () => {
  let session: DbusSession;
  let tray: TrayWatcher;
  let host: RunningHost;
  before(async () => {
    session = await startDbusSession();
    tray = await startTrayWatcher(session);
    host = await startHost({ args: ["--hidden"], env: { DBUS_SESSION_BUS_ADDRESS: session.address } });
    await tray.itemRegistered();
  });
  after(async () => {
    await host?.stop();
    await session?.stop();
  });

  test("a second login launch leaves the window hidden; a plain one shows it", async () => {
    assert.equal(await visible(host.page), false);
    // The handover is acknowledged after the running app has acted on it.
    assert.equal((await launchSecondInstance(host, ["--hidden"])).code, 0);
    assert.equal(await visible(host.page), false);
    assert.equal((await launchSecondInstance(host, [])).code, 0);
    await eventually("the window", async () => ((await visible(host.page)) === true ? true : undefined));
  });

  test("the voice remote shows the client's room and hands its choices to the client", async () => {
    const page = host.page;
    await page.evaluate(async () => {
      const w = window as any;
      w.trayActions = [];
      await w.__VESMORO_HOST__.listen("vesmoro://tray-action", (m: any) => w.trayActions.push(m.payload.kind));
    });
    const voiceEntries = async () =>
      (await tray.entries()).filter((e) => e.visible && ["Sessize al", "Sağırlaştır", "Ayrıl", "General"].includes(e.label));
    // The client is in no room: no voice entries.
    assert.deepEqual(await voiceEntries(), []);

    // The client's side of a room, as its voice remote sends it.
    const labels = { mute: "Sessize al", deafen: "Sağırlaştır", leave: "Ayrıl" };
    assert.deepEqual(
      await invoke(page, "sync_tray_voice_state", { room: "General", muted: true, deafened: false, labels }),
      { ok: true, value: null },
    );
    const shown = await voiceEntries();
    const entry = (label: string) => shown.find((e) => e.label === label) as TrayEntry;
    assert.equal(entry("General").enabled, false);
    assert.equal(entry("Sessize al").checked, true);
    assert.equal(entry("Sağırlaştır").checked, false);
    assert.equal(entry("Ayrıl").checked, null);

    // A choice in the tray reaches the client; the client, really in no room, answers with its
    // own state and the remote goes away again.
    await tray.click("Sağırlaştır");
    await eventually("the tray's choice in the page", async () =>
      (await page.evaluate(() => (window as any).trayActions)).includes("toggleDeafen") ? true : undefined);
    await eventually("the client's answer in the tray", async () => ((await voiceEntries()).length === 0 ? true : undefined));
  });

  test("at quit the page is released before its profile", async () => {
    assert.equal(await host.stop(), 0);
    assert.doesNotMatch(host.output(), /Release of profile requested but WebEnginePage still not deleted/);
  });
});
