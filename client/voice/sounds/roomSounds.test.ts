import { readFileSync } from "node:fs";
import path from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { useSettingsStore } from "../../core/settings/settingsStore";
import { loadRoomSounds, playRoomSound, playingRoomSounds } from "./roomSounds";
import { CUE_FRAMES, cueWave } from "./wav";

interface FakeCopy {
  src: string;
  volume: number;
  listeners: Record<string, () => void>;
}

const copies: FakeCopy[] = [];
let refuse = false;

function fakeSound(src: string) {
  return {
    src,
    preload: "",
    loads: 0,
    load() {
      this.loads++;
    },
    cloneNode(): unknown {
      const copy: FakeCopy & { play(): Promise<void>; addEventListener(type: string, fn: () => void): void } = {
        src,
        volume: 1,
        listeners: {},
        play: () => (refuse ? Promise.reject(new Error("NotAllowedError")) : Promise.resolve()),
        addEventListener(type, fn) {
          copy.listeners[type] = fn;
        },
      };
      copies.push(copy);
      return copy;
    },
  };
}

const made: ReturnType<typeof fakeSound>[] = [];
beforeAll(() => {
  loadRoomSounds("/", (src) => {
    const s = fakeSound(src);
    made.push(s);
    return s as unknown as HTMLAudioElement;
  });
  loadRoomSounds("/", () => {
    throw new Error("loaded twice");
  });
});

describe("room sounds", () => {
  it("loads each cue once, fully, from the served paths", () => {
    expect(made.map((s) => [s.src, s.preload, s.loads])).toEqual([
      ["/sounds/voice/join.wav", "auto", 1],
      ["/sounds/voice/out.wav", "auto", 1],
    ]);
  });

  it.each([
    [0, 0],
    [50, 0.5],
    [100, 1],
  ])("plays overlapping copies at volume %i%%", async (percent, volume) => {
    useSettingsStore.getState().setRoomSoundEffectsVolume(percent);
    copies.length = 0;
    playRoomSound("join");
    playRoomSound("leave");
    expect(copies.map((c) => [c.src, c.volume])).toEqual([
      ["/sounds/voice/join.wav", volume],
      ["/sounds/voice/out.wav", volume],
    ]);
    expect(playingRoomSounds()).toBe(2);
    copies.forEach((c) => c.listeners["ended"]!());
    expect(playingRoomSounds()).toBe(0);
  });

  it("drops a copy the page refuses to play, without throwing", async () => {
    refuse = true;
    playRoomSound("join");
    await new Promise((r) => setTimeout(r, 0));
    expect(playingRoomSounds()).toBe(0);
    refuse = false;
  });
});

describe("generated cues", () => {
  it.each([
    ["join", "join.wav"],
    ["leave", "out.wav"],
  ] as const)("%s is 16-bit stereo 48 kHz PCM of the fixed length, and the served file is current", (kind, file) => {
    const wave = cueWave(kind);
    const view = new DataView(wave.buffer);
    const tag = (at: number) => String.fromCharCode(...wave.slice(at, at + 4));
    expect([tag(0), tag(8), tag(12), tag(36)]).toEqual(["RIFF", "WAVE", "fmt ", "data"]);
    expect([view.getUint16(20, true), view.getUint16(22, true), view.getUint32(24, true), view.getUint16(34, true)]).toEqual([1, 2, 48000, 16]);
    expect(view.getUint32(40, true)).toBe(CUE_FRAMES[kind] * 4);
    expect(view.getUint32(40, true)).toBe(kind === "join" ? 105232 : 82152);
    let peak = 0;
    for (let i = 44; i < wave.length; i += 2) peak = Math.max(peak, Math.abs(view.getInt16(i, true)));
    expect(peak).toBeGreaterThan(8000);
    const served = readFileSync(path.resolve(import.meta.dirname, "../../static/sounds/voice", file));
    expect(Buffer.compare(served, Buffer.from(wave))).toBe(0);
  });
});
