// The real host under Xvfb, driven over the DevTools protocol: its page, its
// policy and its bridge as the page sees them.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, test } from "node:test";
import { CONTENT_ORIGIN, invoke, startHost, type RunningHost } from "../support/host.ts";

// A loopback server outside the policy: nothing of the page may reach it.
function startForeignServer(): Promise<{ port: number; hits: string[]; close(): Promise<void> }> {
  const hits: string[] = [];
  const server = http.createServer((req, res) => {
    hits.push(req.url ?? "");
    res.end("<html><body>foreign</body></html>");
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const port = (server.address() as { port: number }).port;
      resolve({ port, hits, close: () => new Promise((r) => server.close(() => r())) });
    });
  });
}

describe("desktop host", () => {
  let host: RunningHost;
  let foreign: Awaited<ReturnType<typeof startForeignServer>>;

  before(async () => {
    foreign = await startForeignServer();
    host = await startHost();
  });
  after(async () => {
    await host?.stop();
    await foreign?.close();
  });

  test("serves the client from its own scheme with the title bar", async () => {
    assert.equal(host.page.url(), `${CONTENT_ORIGIN}/index.html`);
    assert.equal(await host.page.evaluate(() => location.origin), CONTENT_ORIGIN);
    await host.page.waitForSelector(".desktop-titlebar", { visible: true, timeout: 30_000 });
    const api = await host.page.evaluate(() => Object.keys((window as any).__VESMORO_HOST__).sort());
    assert.deepEqual(api, ["channel", "invoke", "listen", "unlisten"]);
    assert.deepEqual(await invoke(host.page, "plugin:app|version"), { ok: true, value: "0.1.8" });
    assert.deepEqual(await invoke(host.page, "plugin:window|title"), { ok: true, value: "Vesmoro" });
  });

  test("the page carries the security policy and the host enforces it", async () => {
    const policy = await host.page.evaluate(
      () => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute("content") ?? "",
    );
    const directives = new Map(policy.split(";").map((d) => {
      const [name, ...sources] = d.trim().split(/\s+/);
      return [name, sources] as const;
    }));
    assert.deepEqual(directives.get("script-src"), ["'self'", "'wasm-unsafe-eval'"]);
    assert.deepEqual(directives.get("object-src"), ["'none'"]);
    const apiOrigin = process.env.VESMORO_API_ORIGIN!;
    assert.ok(directives.get("connect-src")!.includes(apiOrigin), policy);
    assert.ok(directives.get("connect-src")!.includes(apiOrigin.replace(/^http/, "ws")), policy);

    // A fetch to a host outside the policy fails and never arrives; so does a frame.
    const fetched = await host.page.evaluate(
      (url) => fetch(url).then(() => "loaded", () => "blocked"),
      `http://127.0.0.1:${foreign.port}/fetch`,
    );
    assert.equal(fetched, "blocked");
    await host.page.evaluate((url) => {
      const frame = document.createElement("iframe");
      frame.src = url;
      document.body.appendChild(frame);
    }, `http://127.0.0.1:${foreign.port}/frame`);
    await new Promise((r) => setTimeout(r, 1000));
    assert.deepEqual(foreign.hits, []);
  });

  test("hostile bridge calls are refused with error replies", async () => {
    const calls: Array<[string, unknown]> = [
      ["no_such_command", {}],
      ["plugin:fs|read_text_file", { path: "/etc/passwd" }],
      ["plugin:window|hide", {}],
      ["plugin:window|set_size", { value: { width: 10, height: 10 } }],
      ["plugin:updater|check", {}],
      ["open_external_url", {}],
      ["open_external_url", { url: 42 }],
      ["sync_tray_menu_state", { isAuthenticated: "x".repeat(1 << 20), presencePreference: "online" }],
      ["upload_presigned_post", { url: "https://a.example", fields: {}, fileName: "f", fileBytes: [256] }],
      ["open_external_url", { url: "javascript:alert(1)" }],
      ["open_external_url", { url: "JAVA\tSCRIPT:alert(1)" }],
      ["open_external_url", { url: "file:///etc/passwd" }],
    ];
    for (const [command, args] of calls) {
      const reply = await invoke(host.page, command, args);
      assert.equal(reply.ok, false, `${command} must be refused`);
      assert.equal(typeof reply.value, "string", `${command}: refusals are plain strings`);
    }
    assert.equal(
      (await invoke(host.page, "open_external_url", { url: "javascript:alert(1)" })).value,
      "Yalnızca http veya https bağlantıları açılabilir.",
    );
    assert.deepEqual(await invoke(host.page, "plugin:window|is_visible"), { ok: true, value: true });
  });

  test("frames of another origin and navigations away never reach the bridge", async () => {
    // An opaque-origin frame gets neither the bridge nor its transport.
    await host.page.evaluate(() => {
      const frame = document.createElement("iframe");
      frame.setAttribute("sandbox", "allow-scripts");
      frame.srcdoc = "<p>other origin</p>";
      frame.id = "opaque";
      document.body.appendChild(frame);
    });
    await host.page.waitForFunction(() => (document.getElementById("opaque") as HTMLIFrameElement)?.contentDocument === null);
    const frame = host.page.frames().find((f) => f !== host.page.mainFrame() && f.url() === "about:srcdoc");
    assert.ok(frame, "the opaque frame is there");
    const reach = await frame.evaluate(() => ({
      origin: location.origin,
      bridge: typeof (window as any).__VESMORO_HOST__,
      transport: typeof (window as any).qt?.webChannelTransport,
    }));
    assert.deepEqual(reach, { origin: "null", bridge: "undefined", transport: "undefined" });

    // Leaving our content is refused: the page stays and keeps its state.
    await host.page.evaluate(() => ((window as any).__marker = "still here"));
    await host.page.evaluate((url) => (location.href = url), `http://127.0.0.1:${foreign.port}/navigate`);
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(host.page.url(), `${CONTENT_ORIGIN}/index.html`);
    assert.equal(await host.page.evaluate(() => (window as any).__marker), "still here");
    assert.deepEqual(foreign.hits, []);
    assert.deepEqual(await invoke(host.page, "plugin:app|name"), { ok: true, value: "Vesmoro" });
  });

  test("events reach listeners until they unlisten", async () => {
    const received = await host.page.evaluate(async () => {
      const bridge = (window as any).__VESMORO_HOST__;
      const seen: unknown[] = [];
      const id = await bridge.listen("e2e://ping", (message: unknown) => seen.push(message));
      await bridge.invoke("plugin:event|emit", { event: "e2e://ping", payload: { n: 1 } });
      await new Promise((r) => setTimeout(r, 300));
      await bridge.unlisten("e2e://ping", id);
      await bridge.invoke("plugin:event|emit", { event: "e2e://ping", payload: { n: 2 } });
      await new Promise((r) => setTimeout(r, 300));
      return { id, seen };
    });
    assert.deepEqual(received.seen, [{ event: "e2e://ping", id: received.id, payload: { n: 1 } }]);
  });

  test("minimize works, and close only hides the window", async () => {
    assert.deepEqual(await invoke(host.page, "plugin:window|minimize"), { ok: true, value: null });
    assert.deepEqual(await invoke(host.page, "plugin:window|is_minimized"), { ok: true, value: true });
    assert.deepEqual(await invoke(host.page, "plugin:window|unminimize"), { ok: true, value: null });
    assert.deepEqual(await invoke(host.page, "plugin:window|is_minimized"), { ok: true, value: false });

    await host.page.evaluate(() => ((window as any).__beforeClose = Date.now()));
    assert.deepEqual(await invoke(host.page, "plugin:window|close"), { ok: true, value: null });
    assert.deepEqual(await invoke(host.page, "plugin:window|is_visible"), { ok: true, value: false });
    assert.deepEqual(await invoke(host.page, "plugin:window|show"), { ok: true, value: null });
    assert.deepEqual(await invoke(host.page, "plugin:window|is_visible"), { ok: true, value: true });
    assert.equal(typeof (await host.page.evaluate(() => (window as any).__beforeClose)), "number", "same page, no reload");
  });
});
