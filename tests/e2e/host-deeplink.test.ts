// Deep links and start at login on the real host: one running instance, later launches hand
// their vesmoro: links to it, hostile arguments change nothing, and the login entry is written
// and removed through the bridge.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFile, stat } from "node:fs/promises";
import path from "node:path";
import { freePort, hostExecutable, invoke, isListening, launchSecondInstance, startHost, type RunningHost } from "../support/host.ts";
import { startDbusSession, type DbusSession } from "../support/dbus-session.ts";
import { startTrayWatcher } from "../support/tray.ts";

let host: RunningHost;
let session: DbusSession | undefined;

before(async () => {
  // A tray to come back through, so the hidden start really stays hidden.
  session = await startDbusSession();
  await startTrayWatcher(session);
  host = await startHost({
    args: ["--hidden", "vesmoro://invite/launch-code"],
    env: { DBUS_SESSION_BUS_ADDRESS: session.address },
  });
  // Records every deep-link event the page receives.
  await host.page.evaluate(() => {
    const w = window as any;
    w.links = [];
    return w.__VESMORO_HOST__.listen("deep-link://new-url", (m: any) => w.links.push(m.payload));
  });
});

after(async () => {
  await host?.stop();
  await session?.stop();
});

// A later launch of the program in the same session, as the desktop starts it for a link.
const launchAgain = (args: string[]) => launchSecondInstance(host, args);

async function linksReceived(count: number): Promise<string[][]> {
  const deadline = Date.now() + 15_000;
  for (;;) {
    const links = (await host.page.evaluate(() => (window as any).links)) as string[][];
    if (links.length >= count || Date.now() > deadline) return links;
    await new Promise((r) => setTimeout(r, 100));
  }
}

describe("deep links", () => {
  test("the launch's link is kept for get_current", async () => {
    assert.deepEqual(await invoke(host.page, "plugin:deep-link|get_current"), {
      ok: true,
      value: ["vesmoro://invite/launch-code"],
    });
  });

  test("a second launch hands its link to the hidden first instance and ends", async () => {
    const second = await launchAgain(["vesmoro://invite/abc123"]);
    assert.equal(second.code, 0, second.output);
    const links = await linksReceived(1);
    assert.deepEqual(links, [["vesmoro://invite/abc123"]]);
    assert.deepEqual(await invoke(host.page, "plugin:window|is_visible"), { ok: true, value: false });
    assert.deepEqual(await invoke(host.page, "plugin:deep-link|get_current"), {
      ok: true,
      value: ["vesmoro://invite/abc123"],
    });
    const pages = (await host.browser.pages()).filter((p) => p.url().startsWith("vesmoro-app://"));
    assert.equal(pages.length, 1);
  });

  test("hostile links open no port and arrive only as the strings they are", async () => {
    const [portInUrl, portAsArg, portAfterEngineArgs] = [await freePort(), await freePort(), await freePort()];
    const hostile = [
      `vesmoro://invite/x --remote-debugging-port=${portInUrl}`,
      "vesmoro://invite/a\nb --webEngineArgs --remote-debugging-port=1",
      "vesmoro://invite/" + "a".repeat(64 * 1024),
    ];
    const before = (await linksReceived(0)).length;
    const second = await launchAgain([
      `--remote-debugging-port=${portAsArg}`,
      hostile[0],
      "--webEngineArgs",
      `--remote-debugging-port=${portAfterEngineArgs}`,
      hostile[1],
      hostile[2],
    ]);
    assert.equal(second.code, 0, second.output);
    const links = await linksReceived(before + 1);
    assert.deepEqual(links.slice(before), [hostile]);
    for (const port of [portInUrl, portAsArg, portAfterEngineArgs]) {
      assert.equal(await isListening(port), false, `port ${port} was opened`);
    }
  });
});

describe("start at login", () => {
  const entry = () => path.join(host.home, ".config", "autostart", "vesmoro.desktop");

  test("enabling writes an entry that starts hidden; disabling removes it", async () => {
    assert.deepEqual(await invoke(host.page, "plugin:autostart|is_enabled"), { ok: true, value: false });
    assert.deepEqual(await invoke(host.page, "plugin:autostart|enable"), { ok: true, value: null });
    assert.deepEqual(await invoke(host.page, "plugin:autostart|is_enabled"), { ok: true, value: true });
    const text = await readFile(entry(), "utf8");
    const exec = text.split("\n").find((line) => line.startsWith("Exec="));
    assert.equal(exec, `Exec="${hostExecutable()}" "--hidden"`);

    assert.deepEqual(await invoke(host.page, "plugin:autostart|disable"), { ok: true, value: null });
    assert.deepEqual(await invoke(host.page, "plugin:autostart|is_enabled"), { ok: true, value: false });
    await assert.rejects(stat(entry()));
  });
});
