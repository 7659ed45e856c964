// Uploads through the desktop host: the real `vesmoro` under Xvfb posts files of 1, 10 and
// 25 MiB to the local service's object store (its presigned POST), and the figures of each
// upload are written to a file. See README.md.
import { readFile, writeFile } from "node:fs/promises";
import { readdir } from "node:fs/promises";
import path from "node:path";
import { api, loginUser, startService, type RunningService } from "../../tests/support/service.ts";
import { invoke, startHost, type RunningHost } from "../../tests/support/host.ts";

const MiB = 1024 * 1024;
const SIZES = [1, 10, 25];
// How the page hands the bytes over: `pieces` is what the client sends today (the file itself,
// staged in base64 pieces by the bridge); `numbers` is the earlier client's JSON list of numbers,
// which the host still accepts, for the figures before the change.
const MODES = (process.argv[2] ?? "pieces,numbers").split(",");
const OUT = process.argv[3] ?? path.join(import.meta.dirname, "figures.json");

async function hostPid(host: RunningHost): Promise<number> {
  const wanted = `QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:${host.debugPort}`;
  for (const pid of (await readdir("/proc")).filter((p) => /^\d+$/.test(p))) {
    const exe = await readFile(`/proc/${pid}/cmdline`, "latin1").catch(() => "");
    if (!exe.split("\0")[0]!.endsWith("/vesmoro")) continue;
    const env = await readFile(`/proc/${pid}/environ`, "latin1").catch(() => "");
    if (env.split("\0").includes(wanted)) return Number(pid);
  }
  throw new Error("the host process was not found");
}

async function statusKiB(pid: number, field: "VmRSS" | "VmHWM"): Promise<number> {
  const status = await readFile(`/proc/${pid}/status`, "utf8");
  return Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(status)![1]);
}

async function settledRss(pid: number): Promise<number> {
  let last = await statusKiB(pid, "VmRSS");
  for (let i = 0; i < 20; i += 1) {
    await new Promise((r) => setTimeout(r, 500));
    const now = await statusKiB(pid, "VmRSS");
    if (Math.abs(now - last) < 512) return now;
    last = now;
  }
  return last;
}

/** The host's main thread: the longest answer to a DevTools call that thread answers, asked every 10 ms. */
function probeHost(host: RunningHost): { stop(): Promise<number> } {
  let longest = 0;
  let probing = true;
  const running = (async () => {
    while (probing) {
      const sent = performance.now();
      if (!(await host.browser.version().then(() => true, () => false))) break;
      longest = Math.max(longest, performance.now() - sent);
      await new Promise((r) => setTimeout(r, 10));
    }
  })();
  return { stop: async () => ((probing = false), await running, longest) };
}

/** The page's main thread: the longest lateness of a 5 ms timer, from the call until stop(). */
async function installPageProbe(host: RunningHost): Promise<void> {
  await host.page.evaluate(() => {
    (window as any).__benchProbePage = () => {
      let longest = 0;
      let last = performance.now();
      const tick = setInterval(() => {
        const now = performance.now();
        longest = Math.max(longest, now - last - 5);
        last = now;
      }, 5);
      return () => (clearInterval(tick), longest);
    };
  });
}

/** The same two probes with nothing going on: what this machine's load alone gives. */
async function idleStalls(host: RunningHost): Promise<{ mode: string; longestHostStallMs: number; longestPageStallMs: number }> {
  const probe = probeHost(host);
  const page = await host.page.evaluate(async () => {
    const stop = (window as any).__benchProbePage();
    await new Promise((r) => setTimeout(r, 5000));
    return stop();
  });
  return { mode: "idle", longestHostStallMs: Math.round(await probe.stop()), longestPageStallMs: Math.round(page) };
}

interface Figures {
  mode: string;
  mib: number;
  ok: boolean;
  answer: unknown;
  peakAboveIdleMiB: number;
  peakPerFile: number;
  longestHostStallMs: number;
  longestPageStallMs: number;
  uploadMs: number;
}

async function measure(service: RunningService, host: RunningHost, pid: number, channelId: string, token: string, mode: string, mib: number): Promise<Figures> {
  const size = mib * MiB;
  const session = await api(service, "POST", `/channels/${channelId}/messages/attachments/upload-session`,
    { fileName: `bench-${mib}.bin`, contentType: "application/octet-stream", size }, token);
  if (session.status !== 200) throw new Error(`upload session: ${session.status} ${JSON.stringify(session.body)}`);
  const fields = Array.isArray(session.body.fields) ? Object.fromEntries(session.body.fields) : session.body.fields;
  const uploadUrl = new URL(session.body.uploadUrl, service.origin).toString();

  // The file is made in the page, as a picked file would be there before the upload starts.
  await host.page.evaluate((n) => {
    const bytes = new Uint8Array(n);
    for (let at = 0; at < n; at += 65536) crypto.getRandomValues(bytes.subarray(at, Math.min(n, at + 65536)));
    (window as any).__benchFile = new File([bytes], "bench.bin");
  }, size);
  const idle = await settledRss(pid);
  // Resets the peak (VmHWM) to the current size: what follows is this upload's own.
  await writeFile(`/proc/${pid}/clear_refs`, "5");

  const probe = probeHost(host);
  const result = await host.page.evaluate(async (m, url, f) => {
    const stop = (window as any).__benchProbePage();
    const started = performance.now();
    const file = (window as any).__benchFile as File;
    const fileBytes = m === "numbers" ? Array.from(new Uint8Array(await file.arrayBuffer())) : file;
    const answer = await (window as any).__VESMORO_HOST__.invoke("upload_presigned_post", { url, fields: f, fileName: file.name, fileBytes })
      .then((v: unknown) => ({ ok: true, value: v }), (v: unknown) => ({ ok: false, value: v }));
    const uploadMs = performance.now() - started;
    await new Promise((r) => setTimeout(r, 50));
    const longest = stop();
    delete (window as any).__benchFile;
    return { answer, uploadMs, longest };
  }, mode, uploadUrl, fields);
  const hostStall = await probe.stop();
  const peak = await statusKiB(pid, "VmHWM");
  const aboveIdle = (peak - idle) / 1024;
  return {
    mode,
    mib,
    ok: result.answer.ok,
    answer: result.answer.value,
    peakAboveIdleMiB: Math.round(aboveIdle * 10) / 10,
    peakPerFile: Math.round((aboveIdle / mib) * 100) / 100,
    longestHostStallMs: Math.round(hostStall),
    longestPageStallMs: Math.round(result.longest),
    uploadMs: Math.round(result.uploadMs),
  };
}

const service = await startService({ demoData: true });
const results: unknown[] = [];
try {
  const alice = await loginUser(service, "alice", "vesmoro-demo");
  const servers = await api(service, "GET", "/servers", undefined, alice.accessToken);
  const channel = await api(service, "POST", `/servers/${servers.body[0].id}/channels`, { name: "bench", type: "text", topic: null, categoryId: null }, alice.accessToken);
  // A fresh host for each mode, so one mode's leftovers never count in the other's figures.
  for (const mode of MODES) {
    const host = await startHost();
    try {
      const pid = await hostPid(host);
      await new Promise((r) => setTimeout(r, 5000));  // the client's start-up work settles
      await installPageProbe(host);
      const idle = await idleStalls(host);
      console.log(JSON.stringify(idle));
      results.push(idle);
      for (const mib of SIZES) {
        // An upload the DevTools connection gives up on (no answer within its 180 s) is
        // recorded as such; the host is then in no state for the next one.
        const figures = await measure(service, host, pid, channel.body.id, alice.accessToken, mode, mib).catch((error) => ({
          mode, mib, ok: false, error: String(error).split("\n")[0],
        }));
        console.log(JSON.stringify(figures));
        results.push(figures);
        if (!figures.ok) break;
      }
    } finally {
      await host.stop();
    }
  }
} finally {
  await service.stop();
}
await writeFile(OUT, `${JSON.stringify({ measuredAt: new Date().toISOString(), goals: { peakPerFile: 3, longestStallMs: 100 }, results }, null, 2)}\n`);
console.log(`figures written to ${OUT}`);
