// The update commands on the real host. The updater itself (manifest, signature, installation,
// restart) is tested against a local server in host/updates/tests; here the bridge wiring: a
// build without a release key answers both commands with the configuration text.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { invoke, startHost, type RunningHost } from "../support/host.ts";

async function buildHasReleaseKey(): Promise<boolean> {
  const cache = await readFile(path.join(process.env.VESMORO_BUILD_DIR ?? "", "CMakeCache.txt"), "utf8").catch(() => "");
  return /^VESMORO_UPDATE_PUBKEY:STRING=.+$/m.test(cache);
}

let host: RunningHost;
const skip = await buildHasReleaseKey();

before(async () => {
  if (!skip) host = await startHost();
});

after(async () => {
  await host?.stop();
});

test("without a release key both update commands fail with the configuration text", { skip }, async () => {
  const events: unknown[] = [];
  await host.page.exposeFunction("recordUpdaterEvent", (m: unknown) => events.push(m));
  await host.page.evaluate(() =>
    (window as any).__VESMORO_HOST__.listen("vesmoro://updater-progress", (m: unknown) => (window as any).recordUpdaterEvent(m)),
  );
  assert.deepEqual(await invoke(host.page, "check_for_app_update"), {
    ok: false,
    value: "Updater yapılandırması okunamadı.",
  });
  assert.deepEqual(await invoke(host.page, "install_app_update"), {
    ok: false,
    value: "Updater yapılandırması okunamadı.",
  });
  // Nothing was downloaded, so no progress was reported.
  assert.deepEqual(events, []);
});
