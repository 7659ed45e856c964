// What the host makes of its command line: only "--hidden", exactly.
import assert from "node:assert/strict";
import { test } from "node:test";
import { freePort, invoke, isListening, startHost } from "../support/host.ts";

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
  for (const [args, visible] of [
    [["vesmoro://invite/abc", "--hidden"], false],
    [["--Hidden"], true],
    [["--hidden=yes"], true],
  ] as const) {
    const host = await startHost({ args: [...args] });
    try {
      assert.deepEqual(await invoke(host.page, "plugin:window|is_visible"), { ok: true, value: visible }, args.join(" "));
    } finally {
      await host.stop();
    }
  }
});
