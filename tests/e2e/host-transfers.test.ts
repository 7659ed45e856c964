// Files and links through the real desktop host under Xvfb against the real local service: an
// attachment picked in the host's composer is posted by the host to the service's object
// store and arrives byte for byte; a link reaches the system's opener as the URL standard
// writes it back.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import type { ElementHandle } from "puppeteer-core";
import { startDbusSession, type DbusSession } from "../support/dbus-session.ts";
import { invoke, startHost, type RunningHost } from "../support/host.ts";
import { api, loginUser, startService, type RunningService, type SignedIn } from "../support/service.ts";

const ORIGIN = process.env.VESMORO_API_ORIGIN ?? "http://127.0.0.1:5080";

let service: RunningService | undefined;
let session: DbusSession | undefined;
let host: RunningHost | undefined;
let files: string | undefined;

before(async () => {
  // The embedded client talks to the origin it was built for, so the service takes that port.
  service = await startService({ port: Number(new URL(ORIGIN).port), demoData: true });
  session = await startDbusSession();
  files = await mkdtemp(path.join(tmpdir(), "vesmoro-host-files-"));
  // The system's opener, standing in for the desktop's: it notes each argument it was given.
  await writeFile(path.join(files, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$@" >> "${path.join(files, "opened")}"\n`, { mode: 0o755 });
  host = await startHost({ env: { DBUS_SESSION_BUS_ADDRESS: session.address, PATH: `${files}:${process.env.PATH}` } });
});

after(async () => {
  await host?.stop();
  await session?.stop();
  await service?.stop();
  if (files) await rm(files, { recursive: true, force: true });
});

async function eventually<T>(what: string, probe: () => Promise<T | undefined>, timeoutMs = 60_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; host output:\n${host?.output().slice(-3000)}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

const sha256 = (bytes: Buffer) => createHash("sha256").update(bytes).digest("hex");

describe("attachments in the desktop host", () => {
  test("a file picked in the composer reaches the object store byte for byte", async () => {
    const page = host!.page;
    await page.waitForSelector('input[name="identifier"]', { timeout: 60_000 });
    await page.type('input[name="identifier"]', "alice");
    await page.type('input[name="password"]', "vesmoro-demo");
    await page.click('button[type="submit"]');
    await page.waitForSelector(".workspace-page", { timeout: 30_000 });
    const alice: SignedIn = await loginUser(service!, "alice", "vesmoro-demo");

    const servers = await api(service!, "GET", "/servers", undefined, alice.accessToken);
    const created = await api(service!, "POST", `/servers/${servers.body[0].id}/channels`,
      { name: "host-files", type: "text", topic: null, categoryId: null }, alice.accessToken);
    const id: string = created.body.id;
    await eventually("the new channel", async () =>
      (await page.evaluate(() => [...document.querySelectorAll(".channel-item-name")].some((e) => e.textContent?.trim() === "host-files"))) || undefined);
    await page.evaluate(() => {
      [...document.querySelectorAll<HTMLElement>(".channel-item")].find((e) => e.querySelector(".channel-item-name")?.textContent?.trim() === "host-files")?.click();
    });
    await page.waitForSelector(`.composer[data-channel-id="${id}"] .mention-editor-input`, { timeout: 30_000 });

    // Several of the bridge's pieces and a part of one, with every byte value in it.
    const content = Buffer.concat([Buffer.from(Array.from({ length: 256 }, (_, i) => i)), randomBytes(3 * 1024 * 1024 + 12_345)]);
    const file = path.join(files!, "kayıt 1.bin");
    await writeFile(file, content);
    const input = (await page.$(`.composer[data-channel-id="${id}"] .composer-file-input`)) as ElementHandle<HTMLInputElement>;
    await input.uploadFile(file);
    await page.waitForFunction(() => document.querySelectorAll(".composer-attachment").length === 1, { timeout: 30_000 });
    await page.click(`.composer[data-channel-id="${id}"] .mention-editor-input`);
    await page.keyboard.type("dosya");
    await page.keyboard.press("Enter");

    const sent = await eventually("the message with the file", async () => {
      const list = await api(service!, "GET", `/channels/${id}/messages`, undefined, alice.accessToken);
      return list.body.messages.find((m: any) => m.attachments?.length === 1);
    });
    assert.equal(sent.attachments[0].fileName, "kayıt 1.bin");
    const access = await api(service!, "GET", `/channels/${id}/messages/${sent.id}/attachments/${sent.attachments[0].id}/access-url`, undefined, alice.accessToken);
    const stored = Buffer.from(await (await fetch(new URL(access.body.url, service!.origin))).arrayBuffer());
    assert.equal(stored.length, content.length);
    assert.equal(sha256(stored), sha256(content));
  });

  test("a link reaches the system's opener as the URL standard writes it back", async () => {
    const cases: [string, string][] = [
      ["https:example.com", "https://example.com/"],
      ["https:/example.com", "https://example.com/"],
      [" HTTPS://Example.COM:443/a/./b/../c?q=a b#s", "https://example.com/a/c?q=a%20b#s"],
      ["http://0x7f.1:80/%2e%2E/x", "http://127.0.0.1/x"],
      ["https://bücher.example:8443", "https://xn--bcher-kva.example:8443/"],
    ];
    for (const [url] of cases) assert.deepEqual(await invoke(host!.page, "open_external_url", { url }), { ok: true, value: null }, url);
    const opened = await eventually("the opener's record", async () => {
      const lines = (await readFile(path.join(files!, "opened"), "utf8")).split("\n").filter(Boolean);
      return lines.length >= cases.length ? lines : undefined;
    });
    // Each opener runs on its own, so they may finish in any order.
    assert.deepEqual(opened.sort(), cases.map(([, written]) => written).sort());
  });
});
