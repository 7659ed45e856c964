// What the host makes of its command line: only "--hidden", exactly.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { freePort, invoke, isListening, startHost } from "../support/host.ts";
import { startDbusSession } from "../support/dbus-session.ts";
import { startTrayWatcher } from "../support/tray.ts";

test("a debugging port on the command line opens nothing", async () => {
  const port = await freePort();
  const host = await startHost({ args: [`--remote-debugging-port=${port}`, "--webEngineArgs", `--remote-debugging-port=${port}`] });
  try {
    // The page is up, so the engine has read whatever flags it would honour.
    assert.deepEqual(await invoke(host.page, "plugin:window|is_visible"), { ok: true, value: true });
    assert.equal(await isListening(port), false, host.output());
  } finally {
    await host.stop();
  }
});

test("--hidden starts hidden; a near miss does not", async () => {
  // A tray to come back through: without one a hidden start shows the window.
  const session = await startDbusSession();
  try {
    await startTrayWatcher(session);
    for (const [args, visible] of [
      [["vesmoro://invite/abc", "--hidden"], false],
      [["--Hidden"], true],
      [["--hidden=yes"], true],
    ] as const) {
      const host = await startHost({ args: [...args], env: { DBUS_SESSION_BUS_ADDRESS: session.address } });
      try {
        assert.deepEqual(await invoke(host.page, "plugin:window|is_visible"), { ok: true, value: visible }, args.join(" "));
      } finally {
        await host.stop();
      }
    }
  } finally {
    await session.stop();
  }
});

test("the system's quit ends the host cleanly and the page's storage survives", async () => {
  const home = await mkdtemp(path.join(tmpdir(), "vesmoro-restart-"));
  try {
    const first = await startHost({ home });
    await first.page.evaluate(() => localStorage.setItem("e2e-marker", "kept"));
    assert.equal(await first.stop(), 0, first.output());
    const second = await startHost({ home });
    try {
      assert.equal(await second.page.evaluate(() => localStorage.getItem("e2e-marker")), "kept");
    } finally {
      await second.stop();
    }
  } finally {
    await rm(home, { recursive: true, force: true });
  }
});
