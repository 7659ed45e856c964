import { beforeEach, describe, expect, it } from "vitest";
import { gainFactor } from "./denoiser";
import { FRAME_SIZE, FrameQueue, type FromAudioThread } from "./frameQueue";

const BLOCK = 128;
let sent: FromAudioThread[];
let q: FrameQueue;

beforeEach(() => {
  sent = [];
  q = new FrameQueue((m) => sent.push(m));
});

/** Feeds `frames` frames where every sample of frame n is n + 1, and returns what came out. */
function feed(frames: number, start = 0): Float32Array {
  const total = frames * FRAME_SIZE;
  const input = new Float32Array(total).map((_, i) => start + Math.floor(i / FRAME_SIZE) + 1);
  const output = new Float32Array(total);
  for (let i = 0; i < total; i += BLOCK) q.render(input.subarray(i, i + BLOCK), output.subarray(i, i + BLOCK));
  return output;
}

/** The denoiser's answer: the frame with every sample negated, so processed and raw frames differ. */
function answer(id: number): void {
  const m = sent.find((x) => x.id === id)!;
  const frame = new Float32Array(m.buffer).map((v) => -v);
  q.receive({ type: "processed", id, buffer: frame.buffer });
}

const firstOf = (out: Float32Array, frame: number) => out[frame * FRAME_SIZE];

describe("audio-thread frame queue", () => {
  it("cuts 480-sample frames across render blocks and plays silence until a frame is ready", () => {
    const out = feed(1);
    expect(sent).toHaveLength(1);
    expect(new Float32Array(sent[0]!.buffer).every((v) => v === 1)).toBe(true);
    expect(out.every((v) => v === 0)).toBe(true);
  });

  it("plays answered frames in order and late ones unprocessed once more than two are queued behind", () => {
    feed(1);
    answer(0);
    const out = feed(4, 1);
    // frame 0 answered: plays denoised; frames 1.. unanswered: silence until the queue is deep enough.
    expect(firstOf(out, 0)).toBe(-1);
    expect(out.slice(FRAME_SIZE).some((v) => v === 2)).toBe(true);
    expect(out.slice(FRAME_SIZE).some((v) => v === -2)).toBe(false);
  });

  it("after a stall plays raw copies three frames behind, drops their late answers, then resumes denoised", () => {
    const stalled = feed(6);
    expect([0, 1, 2, 3, 4, 5].map((f) => firstOf(stalled, f))).toEqual([0, 0, 0, 1, 2, 3]);
    for (let id = 0; id < 6; id++) answer(id);
    expect(q.pending).toBe(0);
    const after = feed(3, 6);
    expect([0, 1, 2].map((f) => firstOf(after, f))).toEqual([-4, -5, -6]);
  });

  it("bypasses the denoiser while six frames are unanswered or processing is off", () => {
    feed(8);
    expect(sent.map((m) => m.id)).toEqual([0, 1, 2, 3, 4, 5]);
    expect(q.pending).toBe(6);
    q.receive({ type: "toggle", enabled: false });
    q.receive({ type: "processed", id: "x", buffer: new ArrayBuffer(0) });
    expect(q.pending).toBe(5);
    feed(2, 8);
    expect(sent).toHaveLength(6);
  });

  it("skips a block without input or output and stays alive", () => {
    q.render(undefined, new Float32Array(BLOCK));
    q.render(new Float32Array(BLOCK), undefined);
    expect(feed(1)).toHaveLength(FRAME_SIZE);
  });
});

describe("gain factor", () => {
  it.each([
    [100, 1],
    [150, 1.5],
    [0, 0],
    [250, 2],
    [-5, 0],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
  ])("%s%% gives %s", (percent, factor) => expect(gainFactor(percent)).toBe(factor));
});
