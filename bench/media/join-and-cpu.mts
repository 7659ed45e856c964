// Benchmark of vesmoro-media with Janus (not a test: it asserts nothing and
// writes its figures to a file):
//  - join time: from Room.connect() to the first packet of remote audio, for a
//    participant joining a room where someone already talks;
//  - CPU per participant-second of forwarded audio: CPU time of vesmoro-media
//    and of Janus while N participants all talk, divided by N × seconds.
// Run from tests/:  node --import tsx ../bench/media/join-and-cpu.mts [OUT.json]
// with VESMORO_BUILD_DIR pointing at a build that has media/vesmoro-media (needs root).
import { readFileSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import path from 'node:path';
import { startMediaLab, type MediaLab, type Page } from '../../tests/support/media.ts';

const TICKS_PER_SECOND = 100; // USER_HZ on Linux
const JOINS = 5;
const SIZES = [2, 4, 8];
const WINDOW_SECONDS = 10;

function cpuSeconds(pid: number): number {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND; // utime, stime
}

// Joins and publishes the microphone; returns milliseconds from connect() to
// the first inbound audio packet (or null when `waitForAudio` is false).
function join(page: Page, lab: MediaLab, room: string, identity: string, waitForAudio: boolean) {
  return page.evaluate(async (url, token, waitForAudio) => {
    const LK = (window as any).LivekitClient;
    const r = new LK.Room({
      webAudioMix: false,
      audioCaptureDefaults: { noiseSuppression: false, echoCancellation: false, autoGainControl: false },
    });
    (window as any).room = r;
    r.on(LK.RoomEvent.TrackSubscribed, (t: any) => { if (t.kind === 'audio') document.body.appendChild(t.attach()); });
    const start = performance.now();
    await r.connect(url, token);
    await r.localParticipant.setMicrophoneEnabled(true);
    if (!waitForAudio) return null;
    for (;;) {
      for (const p of r.remoteParticipants.values())
        for (const pub of p.audioTrackPublications.values()) {
          const receiver = pub.track?.receiver as RTCRtpReceiver | undefined;
          if (!receiver) continue;
          let packets = 0;
          (await receiver.getStats()).forEach((s: any) => { if (s.type === 'inbound-rtp') packets += s.packetsReceived ?? 0; });
          if (packets > 0) return performance.now() - start;
        }
      await new Promise((res) => setTimeout(res, 5));
    }
  }, lab.url, lab.token({ room, identity }), waitForAudio);
}

// How many remote audio tracks of this page have received packets.
const receiving = (page: Page) => page.evaluate(async () => {
  let count = 0;
  for (const p of (window as any).room.remoteParticipants.values())
    for (const pub of p.audioTrackPublications.values()) {
      const receiver = pub.track?.receiver as RTCRtpReceiver | undefined;
      if (!receiver) continue;
      let packets = 0;
      (await receiver.getStats()).forEach((s: any) => { if (s.type === 'inbound-rtp') packets += s.packetsReceived ?? 0; });
      if (packets > 0) count++;
    }
  return count;
});

const leave = (page: Page) => page.evaluate(() => (window as any).room?.disconnect());

async function main() {
  const out = process.argv[2] ?? path.join(import.meta.dirname, 'figures.json');
  // The machine is shared: how busy it was is part of the figures.
  const loadAtStart = loadavg().map((l) => Math.round(l * 100) / 100);
  const lab = await startMediaLab();
  try {
    const talker = await lab.newPage();
    await join(talker, lab, 'bench-join', 'talker', false);
    const joins: number[] = [];
    for (let i = 0; i < JOINS; i++) {
      const page = await lab.newPage();
      joins.push(Math.round((await join(page, lab, 'bench-join', `joiner-${i}`, true))!));
      await leave(page);
      await page.close();
    }
    await leave(talker);
    await talker.close();

    const cpu: Record<string, {
      mediaMsPerParticipantSecond?: number;
      janusMsPerParticipantSecond?: number;
      remoteAudioReceivedPerPage?: number[];
      error?: string;
    }> = {};
    for (const n of SIZES) {
      const pages: Page[] = [];
      try {
      for (let i = 0; i < n; i++) pages.push(await lab.newPage());
      for (let i = 0; i < n; i++) await join(pages[i], lab, `bench-${n}`, `p${i}`, false);
      // Measure only once every participant receives audio from every other one.
      // A room that does not get there within a minute is measured as it is, and says so.
      const settleUntil = Date.now() + 60000;
      let perPage: number[] = [];
      for (;;) {
        perPage = [];
        for (const page of pages) perPage.push(await receiving(page));
        if (perPage.every((c) => c >= n - 1) || Date.now() > settleUntil) break;
        await new Promise((r) => setTimeout(r, 500));
      }
      const m0 = cpuSeconds(lab.mediaPid), j0 = cpuSeconds(lab.janusPid());
      await new Promise((r) => setTimeout(r, WINDOW_SECONDS * 1000));
      const m1 = cpuSeconds(lab.mediaPid), j1 = cpuSeconds(lab.janusPid());
      const perParticipantSecond = (s: number) => Math.round((s * 1000 * 1000) / (n * WINDOW_SECONDS)) / 1000;
      cpu[String(n)] = {
        mediaMsPerParticipantSecond: perParticipantSecond(m1 - m0),
        janusMsPerParticipantSecond: perParticipantSecond(j1 - j0),
        remoteAudioReceivedPerPage: perPage,
      };
      } catch (e) {
        // An overloaded machine can fail a size; the figure says so instead of vanishing.
        cpu[String(n)] = { error: String((e as Error)?.message ?? e) };
      }
      for (const p of pages) { await leave(p).catch(() => undefined); await p.close().catch(() => undefined); }
    }
    const sorted = [...joins].sort((a, b) => a - b);
    const figures = {
      date: new Date().toISOString(),
      loadAverage1m5m15m: { atStart: loadAtStart, atEnd: loadavg().map((l) => Math.round(l * 100) / 100) },
      joinToFirstRemoteAudioMs: { samples: joins, median: sorted[Math.floor(sorted.length / 2)] },
      cpuPerParticipantSecond: cpu,
      note: 'CPU in milliseconds of CPU time per participant-second while every participant talks; one machine, Chromium pages in the same box',
    };
    writeFileSync(out, JSON.stringify(figures, null, 2) + '\n');
    console.log(JSON.stringify(figures, null, 2));
  } catch (e) {
    console.error(lab.log().split('\n').filter((l) => /ERR|WARN|refused|janus|stopped/.test(l)).slice(-40).join('\n'));
    throw e;
  } finally {
    await lab.stop();
  }
}

await main();
