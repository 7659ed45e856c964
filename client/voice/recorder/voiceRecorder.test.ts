import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createVoiceRecorder, formatElapsed, voiceMessageFileName, type RecorderLike, type RecorderPlatform, type RecorderView } from "./voiceRecorder";

class FakeRecorder implements RecorderLike {
  state = "inactive";
  ondataavailable: ((e: { data: Blob }) => void) | null = null;
  onstart: (() => void) | null = null;
  onstop: (() => void) | null = null;
  constructor(
    private readonly sound: boolean,
    private readonly reportsStart: boolean,
  ) {}
  start() {
    this.state = "recording";
    if (this.reportsStart) this.onstart?.();
  }
  stop() {
    this.state = "inactive";
    // The browser delivers the last chunk, then the stop.
    this.ondataavailable?.({ data: new Blob([]) });
    this.ondataavailable?.({ data: new Blob(this.sound ? ["pcm"] : []) });
    this.onstop?.();
  }
}

function setup(opts: { types?: string[]; refuse?: boolean; sound?: boolean; reportsStart?: boolean } = {}) {
  const views: RecorderView[] = [];
  const files: File[] = [];
  const failures: string[] = [];
  const trackStops = vi.fn();
  const platform: RecorderPlatform = {
    isTypeSupported: (t) => (opts.types ?? ["audio/webm;codecs=opus", "audio/webm", "audio/mp4"]).includes(t),
    getUserMedia: async (c) => {
      expect(c.audio).toEqual({ echoCancellation: true, noiseSuppression: true, autoGainControl: true });
      if (opts.refuse) throw new DOMException("no", "NotAllowedError");
      return { getTracks: () => [{ stop: trackStops }] } as unknown as MediaStream;
    },
    createRecorder: () => (new FakeRecorder(opts.sound ?? true, opts.reportsStart ?? true)),
    now: () => Date.now(),
  };
  const rec = createVoiceRecorder({ onView: (v) => views.push(v), onFile: (f) => files.push(f), onFailure: (f) => failures.push(f) }, platform);
  return { rec, views, files, failures, trackStops };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
});
afterEach(() => vi.useRealTimers());

describe("voice message recorder", () => {
  it("records, shows the elapsed time, and hands over one webm file on stop", async () => {
    const { rec, views, files, trackStops } = setup();
    await rec.start();
    await rec.start(); // already recording: ignored
    vi.advanceTimersByTime(7000);
    expect(views.at(-1)).toEqual({ phase: "recording", elapsedMs: 7000 });
    rec.stop();
    expect(views.at(-1)).toEqual({ phase: "idle" });
    expect(trackStops).toHaveBeenCalledOnce();
    expect(files.map((f) => [f.name, f.type, f.size])).toEqual([["voice-1700000007000.webm", "audio/webm;codecs=opus", 3]]);
  });

  it("stops by itself at one minute and adds the clip", async () => {
    const { rec, files, views } = setup();
    await rec.start();
    vi.advanceTimersByTime(59_750);
    expect(files).toHaveLength(0);
    vi.advanceTimersByTime(250);
    expect(files).toHaveLength(1);
    expect(views.at(-1)).toEqual({ phase: "idle" });
  });

  it("has a backstop that stops 60.25 s after start even when the recorder never reports its start", async () => {
    // Without a start time the ticks never reach the limit; only the backstop ends it.
    const { rec, files } = setup({ reportsStart: false });
    await rec.start();
    vi.advanceTimersByTime(60_000);
    expect(files).toHaveLength(0);
    vi.advanceTimersByTime(250);
    expect(files).toHaveLength(1);
  });

  type Case = [string, (r: ReturnType<typeof setup>) => void, { sound?: boolean }];
  it.each<Case>([
    ["cancel", (r) => r.rec.cancel(), {}],
    ["an empty recording", (r) => r.rec.stop(), { sound: false }],
  ])("adds nothing after %s", async (_, act, opts) => {
    const r = setup(opts);
    await r.rec.start();
    vi.advanceTimersByTime(2000);
    act(r);
    expect(r.files).toEqual([]);
    expect(r.views.at(-1)).toEqual({ phase: "idle" });
    expect(r.trackStops).toHaveBeenCalledOnce();
  });

  it.each([
    [{ types: [] }, "unsupported", false],
    [{ refuse: true }, "permissionDenied", true],
  ])("fails with %j as %s and leaves no recording state", async (opts, failure, asked) => {
    const { rec, failures, views } = setup(opts);
    await rec.start();
    expect(failures).toEqual([failure]);
    expect(views.at(-1) ?? { phase: "idle" }).toEqual({ phase: "idle" });
    expect(views.length > 0).toBe(asked);
  });

  it("uses audio/mp4 with an .m4a name where that is all the platform records", async () => {
    const { rec, files } = setup({ types: ["audio/mp4"] });
    await rec.start();
    rec.stop();
    expect([files[0]!.name, files[0]!.type]).toEqual(["voice-1700000000000.m4a", "audio/mp4"]);
  });

  it("disposing mid-recording releases the microphone and hands nothing over, even when the recorder stops later", async () => {
    const { rec, files, trackStops, views } = setup();
    await rec.start();
    const before = views.length;
    rec.dispose();
    vi.advanceTimersByTime(61_000);
    expect(trackStops).toHaveBeenCalledOnce();
    expect(files).toEqual([]);
    expect(views.length).toBe(before);
  });
});

describe("recording helpers", () => {
  it.each([
    [0, "0:00"],
    [7000, "0:07"],
    [59_999, "0:59"],
    [60_000, "1:00"],
  ])("shows %i ms as %s", (ms, text) => expect(formatElapsed(ms)).toBe(text));

  it.each([
    ["audio/webm;codecs=opus", "voice-5.webm"],
    ["audio/webm", "voice-5.webm"],
    ["audio/mp4", "voice-5.m4a"],
  ])("names a %s clip %s", (type, name) => expect(voiceMessageFileName(type, 5)).toBe(name));
});
