// The update commands on the real host against releases served from a local port. The program
// `vesmoro` trusts only its build-time release key; these tests run `vesmoro-testkey`, the same
// host built with the committed test key (tests/fixtures/update-test-key) and reading its manifest
// address from VESMORO_TEST_UPDATE_ENDPOINT. The updater's finer rules (each step of a killed
// installation, manifest forms, version order) are tested in host/updates/tests.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFile, mkdir, mkdtemp, readdir, readFile, readlink, rm, stat, writeFile } from "node:fs/promises";
import http from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { startDbusSession } from "../support/dbus-session.ts";
import { invoke, isListening, startHost, type RunningHost } from "../support/host.ts";
import { startTrayWatcher } from "../support/tray.ts";

const BUILD = process.env.VESMORO_BUILD_DIR ?? "";
const SOURCE = process.env.VESMORO_SOURCE_DIR ?? path.resolve("..");
const TEST_KEY = path.join(SOURCE, "tests", "fixtures", "update-test-key", "minisign.key");
const TARGET = `linux-${execFileSync("uname", ["-m"], { encoding: "utf8" }).trim()}`;

const texts = {
  config: "Updater yapılandırması okunamadı.",
  checkTimeout: "Güncelleme kontrolü zaman aşımına uğradı.",
  installTimeout: "Güncelleme bilgisi alınırken zaman aşımı oluştu.",
  noUpdate: "Şu anda yeni bir güncelleme bulunamadı.",
  installFailed: "Güncelleme indirilemedi veya kurulamadı.",
};

interface ProgressPayload {
  kind: string;
  version: string;
  contentLength: number | null;
  chunkLength: number | null;
  downloadedBytes: number | null;
}

/** Progress events the page receives, collected in the test. */
let recorders = 0;
async function recordUpdaterEvents(host: RunningHost): Promise<ProgressPayload[]> {
  const events: ProgressPayload[] = [];
  const name = `recordUpdaterEvent${(recorders += 1)}`;
  await host.page.exposeFunction(name, (m: { payload: ProgressPayload }) => events.push(m.payload));
  await host.page.evaluate(
    (fn) => (window as any).__VESMORO_HOST__.listen("vesmoro://updater-progress", (m: unknown) => (window as any)[fn](m)),
    name,
  );
  return events;
}

async function until(check: () => boolean | Promise<boolean>, what: string, ms = 30_000): Promise<void> {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

describe("a build without a release key", () => {
  let host: RunningHost | undefined;
  const cache = () => readFile(path.join(BUILD, "CMakeCache.txt"), "utf8").catch(() => "");

  after(async () => {
    await host?.stop();
  });

  test("answers both update commands with the configuration text", async (t) => {
    if (/^VESMORO_UPDATE_PUBKEY:STRING=.+$/m.test(await cache())) return t.skip("this build has a release key");
    host = await startHost();
    const events = await recordUpdaterEvents(host);
    assert.deepEqual(await invoke(host.page, "check_for_app_update"), { ok: false, value: texts.config });
    assert.deepEqual(await invoke(host.page, "install_app_update"), { ok: false, value: texts.config });
    assert.deepEqual(events, []);
  });
});

// --- The release side: a served manifest and archive ---------------------------------------------

type Route = { status?: number; body?: Buffer | string; hang?: boolean; withoutLength?: boolean; stall?: boolean; trickle?: boolean };

/** A release server whose answers each test sets. */
class ReleaseServer {
  routes = new Map<string, Route>();
  requests = new Map<string, number>();
  private server = http.createServer((req, res) => {
    this.requests.set(req.url ?? "", (this.requests.get(req.url ?? "") ?? 0) + 1);
    void this.answer(req.url ?? "", res);
  });
  port = 0;

  async start(): Promise<void> {
    await new Promise<void>((resolve) => this.server.listen(0, "127.0.0.1", resolve));
    this.port = (this.server.address() as AddressInfo).port;
  }

  url(p: string): string {
    return `http://127.0.0.1:${this.port}${p}`;
  }

  async stop(): Promise<void> {
    this.server.closeAllConnections();
    await new Promise((r) => this.server.close(r));
  }

  private async answer(url: string, res: http.ServerResponse): Promise<void> {
    const route = this.routes.get(url);
    if (!route) return void res.writeHead(404).end();
    if (route.hang) return;
    const body = Buffer.from(route.body ?? "");
    if (route.trickle) {
      // A server that keeps sending and never finishes: it announces 64 MiB and sends a few
      // bytes every tenth of a second.
      res.writeHead(route.status ?? 200, { "Content-Length": 64 << 20 });
      const piece = Buffer.alloc(64);
      while (!res.destroyed && !res.writableEnded) {
        res.write(piece);
        await new Promise((r) => setTimeout(r, 100));
      }
      return;
    }
    if (!route.withoutLength && !route.stall) return void res.writeHead(route.status ?? 200, { "Content-Length": body.length }).end(body);
    // Chunked, in pieces with pauses, so the host reports several chunks; a stalled download
    // sends its first piece and then nothing.
    res.writeHead(route.status ?? 200, { "Content-Type": "application/gzip" });
    const piece = Math.ceil(body.length / 6);
    for (let at = 0; at < body.length; at += piece) {
      res.write(body.subarray(at, at + piece));
      if (route.stall) return;
      await new Promise((r) => setTimeout(r, 40));
    }
    res.end();
  }
}

/** A signature file (the .minisig text) as the manifest carries it. */
const b64 = (text: string) => Buffer.from(text).toString("base64");
const unb64 = (text: string) => Buffer.from(text, "base64").toString("latin1");

function sign(key: string, file: string, trustedComment: string, legacy = false): string {
  const out = `${file}.${Math.random().toString(36).slice(2)}.minisig`;
  execFileSync("minisign", ["-S", "-s", key, "-m", file, "-x", out, "-t", trustedComment, ...(legacy ? ["-l"] : [])], {
    stdio: "ignore",
  });
  return b64(execFileSync("cat", [out], { encoding: "latin1" }));
}

/** The signature with another key id written into it; the Ed25519 signature itself is untouched. */
function withKeyId(signature: string, fill: number): string {
  const lines = unb64(signature).split("\n");
  const raw = Buffer.from(lines[1]!, "base64");
  raw.fill(fill, 2, 10);
  lines[1] = raw.toString("base64");
  return b64(lines.join("\n"));
}

/** The signature with its trusted comment edited and not signed again. */
function withTrustedComment(signature: string, from: string, to: string): string {
  const edited = unb64(signature).replace(/^trusted comment: .*$/m, (line) => line.replace(from, to));
  assert.notEqual(edited, unb64(signature), "the trusted comment was edited");
  return b64(edited);
}

describe("updates from a release server", () => {
  const server = new ReleaseServer();
  let work: string;
  /** Holds only `host/`, the installed program folder the update replaces. */
  let installRoot: string;
  let programDir: string;
  let archive: Buffer;
  let archivePath: string;
  let manifest: any;
  let host: RunningHost | undefined;

  const entry = () => manifest.platforms[TARGET];
  const serveManifest = (m: unknown = manifest) => server.routes.set("/latest.json", { body: JSON.stringify(m) });
  const serveArchive = (route: Route = { body: archive }) => server.routes.set("/dl/release.tar.gz", route);

  // The installed program: the test host copied into a folder of its own, at 0.1.8.
  async function installOldProgram(): Promise<void> {
    await rm(installRoot, { recursive: true, force: true });
    await mkdir(programDir, { recursive: true });
    await copyFile(path.join(BUILD, "host", "tests", "vesmoro-testkey"), path.join(programDir, "vesmoro"));
    execFileSync("chmod", ["755", path.join(programDir, "vesmoro")]);
  }

  async function startInstalledHost(env: Record<string, string> = {}): Promise<RunningHost> {
    // The client checks for an update as it starts and would install one at once: it is told
    // there is none, and the tests set the manifest only once it has asked.
    const routes = new Map(server.routes);
    server.routes.set("/latest.json", { status: 204 });
    const asked = server.requests.get("/latest.json") ?? 0;
    // startHost runs `${VESMORO_BUILD_DIR}/host/vesmoro`: pointed at the install root it runs the
    // installed copy, whose folder is then the program folder an update replaces.
    const saved = process.env.VESMORO_BUILD_DIR;
    process.env.VESMORO_BUILD_DIR = installRoot;
    try {
      const started = await startHost({ env: { VESMORO_TEST_UPDATE_ENDPOINT: server.url("/latest.json"), ...env } });
      await until(() => (server.requests.get("/latest.json") ?? 0) > asked, "the client's startup update check", 60_000);
      return started;
    } finally {
      process.env.VESMORO_BUILD_DIR = saved;
      server.routes = routes;
    }
  }

  // What "unchanged" means: the same folder (inode), holding only the old executable, nothing beside it.
  async function programState(): Promise<string> {
    const folder = await stat(programDir);
    return JSON.stringify({ ino: folder.ino, root: await readdir(installRoot), program: await readdir(programDir) });
  }

  // The host processes: those running the installed executable.
  async function installedHostPids(): Promise<number[]> {
    const pids: number[] = [];
    for (const pid of (await readdir("/proc")).filter((p) => /^\d+$/.test(p))) {
      const exe = await readlink(`/proc/${pid}/exe`).catch(() => "");
      if (exe === path.join(programDir, "vesmoro")) pids.push(Number(pid));
    }
    return pids;
  }

  before(async () => {
    work = await mkdtemp(path.join(tmpdir(), "vesmoro-updates-"));
    installRoot = path.join(work, "install");
    programDir = path.join(installRoot, "host");
    await server.start();

    // Release 0.2.0: an executable that notes how it was started, made by our release script.
    const next = path.join(work, "next");
    await mkdir(next);
    await writeFile(path.join(next, "VERSION"), "0.2.0\n");
    await writeFile(path.join(next, "vesmoro"), '#!/bin/sh\necho "0.2.0 $*" > "$(dirname "$0")/started"\n', { mode: 0o755 });
    const out = execFileSync(
      path.join(SOURCE, "scripts", "sign-release.sh"),
      ["--program-dir", next, "--version", "0.2.0", "--secret-key", TEST_KEY, "--base-url", server.url("/dl"),
        "--out-dir", path.join(work, "out"), "--notes", "Ses düzeltmeleri", "--target", TARGET],
      { encoding: "utf8" },
    );
    archivePath = out.trim().split("\n")[0]!;
    archive = await readFile(archivePath);
    manifest = JSON.parse(await readFile(path.join(work, "out", "latest.json"), "utf8"));
    entry().url = server.url("/dl/release.tar.gz");
    serveManifest();
    serveArchive();

    await installOldProgram();
    host = await startInstalledHost();
  });

  after(async () => {
    await host?.stop();
    await server.stop();
    await rm(work, { recursive: true, force: true });
  });

  test("nothing newer: the check answers null and the installation refuses", async () => {
    const events = await recordUpdaterEvents(host!);
    for (const version of ["0.1.8", "0.1.7"]) {
      serveManifest({ ...manifest, version });
      assert.deepEqual(await invoke(host!.page, "check_for_app_update"), { ok: true, value: null }, version);
      assert.deepEqual(await invoke(host!.page, "install_app_update"), { ok: false, value: texts.noUpdate }, version);
    }
    server.routes.set("/latest.json", { status: 204 });
    assert.deepEqual(await invoke(host!.page, "check_for_app_update"), { ok: true, value: null });
    assert.deepEqual(events, []);

    serveManifest({ ...manifest, pub_date: "2025-03-07T09:05:00Z" });
    assert.deepEqual(await invoke(host!.page, "check_for_app_update"), {
      ok: true,
      value: { version: "0.2.0", currentVersion: "0.1.8", notes: "Ses düzeltmeleri", pubDate: "2025-03-07 9:05:00.0 +00:00:00" },
    });
    serveManifest();
  });

  test("refused releases emit error, fail with the installation text and leave the program unchanged", async () => {
    const events = await recordUpdaterEvents(host!);
    const otherKey = path.join(work, "other.key");
    execFileSync("minisign", ["-G", "-W", "-p", path.join(work, "other.pub"), "-s", otherKey], { stdio: "ignore" });
    const good = entry().signature as string;
    const tampered = Buffer.from(archive);
    const middle = tampered.length >> 1;
    tampered[middle] = tampered[middle]! ^ 0x01;

    const cases: { name: string; signature?: string; archive?: Buffer }[] = [
      { name: "tampered archive", archive: tampered },
      { name: "signed by another key", signature: sign(otherKey, archivePath, "version:0.2.0") },
      { name: "missing signature", signature: "" },
      { name: "legacy signature", signature: sign(TEST_KEY, archivePath, "version:0.2.0", true) },
      { name: "another key id", signature: withKeyId(good, 0x42) },
      { name: "edited trusted comment", signature: withTrustedComment(good, "file:", "file:x") },
      { name: "signed version differs from the manifest's", signature: sign(TEST_KEY, archivePath, "version:0.3.0") },
    ];
    const before = await programState();
    for (const c of cases) {
      events.length = 0;
      serveManifest({ ...manifest, platforms: { [TARGET]: { ...entry(), signature: c.signature ?? good } } });
      serveArchive({ body: c.archive ?? archive });
      assert.deepEqual(await invoke(host!.page, "install_app_update"), { ok: false, value: texts.installFailed }, c.name);
      await until(() => events.some((e) => e.kind === "error"), `the error event (${c.name})`, 5000);
      assert.deepEqual(events.filter((e) => e.kind === "error"), [
        { kind: "error", version: "0.2.0", contentLength: null, chunkLength: null, downloadedBytes: null },
      ], c.name);
      assert.equal(await programState(), before, c.name);
    }
    serveManifest();
    serveArchive();
  });

  test("a server that does not answer fails both commands with their time-limit texts after 12 s", async () => {
    server.routes.set("/latest.json", { hang: true });
    const started = Date.now();
    const [check, install] = await Promise.all([
      invoke(host!.page, "check_for_app_update").then((r) => ({ ...r, after: Date.now() - started })),
      invoke(host!.page, "install_app_update").then((r) => ({ ...r, after: Date.now() - started })),
    ]);
    assert.deepEqual({ ok: check.ok, value: check.value }, { ok: false, value: texts.checkTimeout });
    assert.deepEqual({ ok: install.ok, value: install.value }, { ok: false, value: texts.installTimeout });
    // The limit is the check's own, not an earlier failure.
    assert.ok(check.after >= 11_500 && install.after >= 11_500, `answered after ${check.after} and ${install.after} ms`);
    serveManifest();
  });

  test("a host killed during the download leaves the old program, and the next update cleans up after it", async () => {
    serveArchive({ body: archive, stall: true });
    const events = await recordUpdaterEvents(host!);
    void invoke(host!.page, "install_app_update").catch(() => undefined);
    await until(() => events.some((e) => e.kind === "progress"), "the download to start");
    const before = await programState();
    const pids = await installedHostPids();
    assert.equal(pids.length, 1, "the host process was found");
    process.kill(pids[0]!, "SIGKILL");
    await host!.stop();
    host = undefined;
    // The same program folder with the old executable; beside it at most the partial download.
    const left = JSON.parse(await programState());
    assert.equal(left.ino, JSON.parse(before).ino);
    assert.deepEqual(left.program, ["vesmoro"]);
    assert.deepEqual(left.root.filter((name: string) => !name.startsWith(".vesmoro-download-")), ["host"]);
    serveArchive();
    host = await startInstalledHost();
  });

  test("a download without a length reports a null length and growing bytes", async () => {
    // Refused after the download (another key signed it), so the host stays to report every event.
    const otherKey = path.join(work, "other-2.key");
    execFileSync("minisign", ["-G", "-W", "-p", path.join(work, "other-2.pub"), "-s", otherKey], { stdio: "ignore" });
    serveManifest({ ...manifest, platforms: { [TARGET]: { ...entry(), signature: sign(otherKey, archivePath, "version:0.2.0") } } });
    serveArchive({ body: archive, withoutLength: true });
    const events = await recordUpdaterEvents(host!);
    assert.deepEqual(await invoke(host!.page, "install_app_update"), { ok: false, value: texts.installFailed });
    await until(() => events.some((e) => e.kind === "error"), "the error event");

    const none = { contentLength: null, chunkLength: null, downloadedBytes: null };
    assert.deepEqual(events[0], { kind: "started", version: "0.2.0", ...none, downloadedBytes: 0 });
    const progress = events.slice(1, -2);
    assert.ok(progress.length > 1, `${progress.length} progress events`);
    let sum = 0;
    for (const e of progress) {
      sum += e.chunkLength!;
      assert.deepEqual(e, { kind: "progress", version: "0.2.0", contentLength: null, chunkLength: e.chunkLength, downloadedBytes: sum });
    }
    assert.equal(sum, archive.length);
    assert.deepEqual(events.slice(-2), [
      { kind: "finished", version: "0.2.0", ...none },
      { kind: "error", version: "0.2.0", ...none },
    ]);
  });

  test("a quit during an update ends the host at once with status 0, installing and starting nothing", async () => {
    await host!.stop();
    host = undefined;
    // A tar that never finishes holds the installation at its unpacking step; it notes its pid.
    const slowTools = path.join(work, "slow-tools");
    const tarPid = path.join(work, "tar.pid");
    await mkdir(slowTools, { recursive: true });
    await writeFile(path.join(slowTools, "tar"), `#!/bin/sh\necho $$ > "${tarPid}"\nexec sleep 600\n`, { mode: 0o755 });
    const alive = (pid: number) => readFile(`/proc/${pid}/stat`, "utf8").then((stat) => !/^\d+ \(.*\) Z/.test(stat), () => false);

    type Phase = "check" | "download" | "install";
    const cases: { phase: Phase; quit: "tray" | "SIGTERM" | "SIGINT" }[] = [
      { phase: "download", quit: "tray" },
      { phase: "download", quit: "SIGTERM" },
      { phase: "download", quit: "SIGINT" },
      { phase: "install", quit: "SIGTERM" },
      { phase: "install", quit: "tray" },
      { phase: "check", quit: "SIGINT" },
    ];
    for (const c of cases) {
      const name = `${c.quit} during the ${c.phase}`;
      await rm(tarPid, { force: true });
      const session = c.quit === "tray" ? await startDbusSession() : undefined;
      try {
        const tray = session ? await startTrayWatcher(session) : undefined;
        const env: Record<string, string> = {};
        if (session) env.DBUS_SESSION_BUS_ADDRESS = session.address;
        if (c.phase === "install") env.PATH = `${slowTools}:${process.env.PATH}`;
        const running = await startInstalledHost(env);
        const before = await programState();
        const [pid] = await installedHostPids();
        const events = await recordUpdaterEvents(running);
        const asked = server.requests.get("/latest.json") ?? 0;
        serveManifest();
        if (c.phase === "check") server.routes.set("/latest.json", { hang: true });
        serveArchive(c.phase === "download" ? { body: archive, trickle: true } : { body: archive });
        void invoke(running.page, "install_app_update").catch(() => undefined);
        if (c.phase === "check") await until(() => (server.requests.get("/latest.json") ?? 0) > asked, `the check (${name})`);
        if (c.phase === "download") await until(() => events.some((e) => e.kind === "progress"), `the download (${name})`);
        if (c.phase === "install") await until(() => readFile(tarPid).then(() => true, () => false), `the unpacking (${name})`);

        if (c.quit === "tray") await tray!.itemRegistered().then(() => tray!.click("Uygulamayı kapat"));
        else process.kill(pid!, c.quit);
        // Prompt: well before the 12 s check limit, and with the server still sending or silent.
        await until(async () => !(await alive(pid!)), `the host to end (${name})`, 8_000);
        assert.equal(await running.stop(), 0, name);
        assert.equal(await programState(), before, `nothing installed (${name})`);
        assert.deepEqual(await readdir(installRoot), ["host"], `nothing left beside the program (${name})`);
        assert.deepEqual(await installedHostPids(), [], `nothing started (${name})`);
        if (c.phase === "install") {
          const tar = Number(await readFile(tarPid, "utf8"));
          assert.equal(await alive(tar), false, `the unpacking was stopped (${name})`);
        }
      } finally {
        const tar = Number(await readFile(tarPid, "utf8").catch(() => "0"));
        if (tar > 0 && (await alive(tar))) process.kill(tar, "SIGKILL");
        await session?.stop();
      }
    }
    serveManifest();
    serveArchive();
    host = await startInstalledHost();
  });

  test("a good release is installed and the program restarts as the new version", async () => {
    serveManifest();
    serveArchive();
    void invoke(host!.page, "install_app_update").catch(() => undefined);
    await until(() => readFile(path.join(programDir, "started"), "utf8").then(() => true, () => false), "the new program to start");

    // The new program was started as it is installed; the window was shown, so without --hidden.
    assert.equal((await readFile(path.join(programDir, "started"), "utf8")).trim(), "0.2.0");
    assert.equal(await readFile(path.join(programDir, "VERSION"), "utf8"), "0.2.0\n");
    // The old program is gone, and so is every download, the killed host's partial one included.
    assert.deepEqual(await readdir(installRoot), ["host"]);
    // The old process ends by itself: its DevTools port closes and it exits with status 0.
    await until(async () => !(await isListening(host!.debugPort)), "the old host to end");
    assert.equal(await host!.stop(), 0);
    host = undefined;
  });
});
