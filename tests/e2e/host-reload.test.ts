// A reload (a forced sign-out reloads the page) starts a new document on the same bridge, whose
// channel ids start again at 1. Nothing the old document registered may reach the new one: a
// global shortcut registered before the reload reports nothing afterwards, not even on a new
// channel that happens to get the old one's id; the new document's own registration works.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { hostDisplay, invoke, startHost, xdotool, type RunningHost } from "../support/host.ts";

const KEY = "Alt+Shift+K";
let host: RunningHost;
let display: Record<string, string>;

before(async () => {
  host = await startHost({ args: ["--hidden"] });
  display = await hostDisplay(host);
});

after(async () => {
  await host?.stop();
});

async function press(): Promise<void> {
  await xdotool(display, "key", "alt+shift+k");
}

async function received(): Promise<unknown[]> {
  return host.page.evaluate(() => (window as any).received);
}

// Waits for the condition where one exists; "nothing arrived" can only be read after a while.
async function eventually(what: string, probe: () => Promise<boolean>, timeoutMs = 10_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await probe().catch(() => false))) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

test("a shortcut of the page before a reload reports nothing to the page after it", async () => {
  // The shortcut's channel is made after some others, so the new page can reach its id
  // before the client's own channels pass it.
  const oldId = await host.page.evaluate(async (key) => {
    const w = window as any;
    w.received = [];
    for (let i = 0; i < 40; i++) w.__VESMORO_HOST__.channel(() => undefined);
    const channel = w.__VESMORO_HOST__.channel((m: unknown) => w.received.push(m));
    await w.__VESMORO_HOST__.invoke("plugin:global-shortcut|register", { shortcuts: [key], handler: channel });
    return channel.id as number;
  }, KEY);
  await press();
  await eventually("the press before the reload", async () => (await received()).length === 2);

  await host.page.evaluate(() => location.reload());
  await eventually("the reloaded page's bridge", () =>
    host.page.evaluate(() => typeof (window as any).__VESMORO_HOST__ === "object" && (window as any).received === undefined));
  const reused = await host.page.evaluate((id) => {
    const w = window as any;
    w.received = [];
    for (let i = 0; i < 1000; i++) {
      const channel = w.__VESMORO_HOST__.channel((m: unknown) => w.received.push(m));
      if (channel.id === id) return true;
    }
    return false;
  }, oldId);
  assert.ok(reused, `no channel of the new page got the id ${oldId}`);
  assert.deepEqual(await invoke(host.page, "plugin:global-shortcut|is_registered", { shortcut: KEY }), { ok: true, value: false });

  // The new page may take the same key for itself, and only its own channel hears it.
  await host.page.evaluate(async (key) => {
    const w = window as any;
    w.mine = w.__VESMORO_HOST__.channel((m: unknown) => w.received.push({ mine: m }));
    await w.__VESMORO_HOST__.invoke("plugin:global-shortcut|register", { shortcuts: [key], handler: w.mine });
  }, KEY);
  await press();
  await eventually("the new page's own press and release", async () => (await received()).length >= 2);
  await new Promise((r) => setTimeout(r, 700));
  const got = (await received()) as { mine?: { state: string } }[];
  assert.deepEqual(
    got.map((m) => m.mine?.state ?? "old channel"),
    ["Pressed", "Released"],
  );
});
