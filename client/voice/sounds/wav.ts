/**
 * The two room cues as 16-bit stereo PCM at 48 kHz, built from a few sine
 * partials so the project ships no recorded assets. `generate.ts` writes them
 * into client/static; the frame counts are those the served files must have.
 */
export const SAMPLE_RATE = 48000;
export const CUE_FRAMES = { join: 26308, leave: 20538 } as const;

interface Note {
  /** Start in seconds. */
  at: number;
  hz: number;
}

// Join rises a fifth, leave falls a fourth and ends lower: heard apart without looking.
const NOTES: Readonly<Record<keyof typeof CUE_FRAMES, Note[]>> = {
  join: [
    { at: 0, hz: 659.25 },
    { at: 0.14, hz: 987.77 },
  ],
  leave: [
    { at: 0, hz: 783.99 },
    { at: 0.12, hz: 523.25 },
  ],
};

function sample(notes: Note[], t: number): number {
  let v = 0;
  for (const { at, hz } of notes) {
    const d = t - at;
    if (d < 0) continue;
    const attack = Math.min(1, d / 0.008);
    const decay = Math.exp(-d * 9);
    v += attack * decay * (Math.sin(2 * Math.PI * hz * d) + 0.25 * Math.sin(4 * Math.PI * hz * d));
  }
  return v * 0.32;
}

/** A complete RIFF WAVE file of one cue. */
export function cueWave(kind: keyof typeof CUE_FRAMES): Uint8Array {
  const frames = CUE_FRAMES[kind];
  const dataBytes = frames * 4;
  const out = new DataView(new ArrayBuffer(44 + dataBytes));
  const text = (at: number, s: string) => [...s].forEach((c, i) => out.setUint8(at + i, c.charCodeAt(0)));
  text(0, "RIFF");
  out.setUint32(4, 36 + dataBytes, true);
  text(8, "WAVE");
  text(12, "fmt ");
  out.setUint32(16, 16, true);
  out.setUint16(20, 1, true); // PCM
  out.setUint16(22, 2, true);
  out.setUint32(24, SAMPLE_RATE, true);
  out.setUint32(28, SAMPLE_RATE * 4, true);
  out.setUint16(32, 4, true);
  out.setUint16(34, 16, true);
  text(36, "data");
  out.setUint32(40, dataBytes, true);
  const fadeOut = Math.round(SAMPLE_RATE * 0.02);
  for (let i = 0; i < frames; i++) {
    // A short fade at the very end keeps the last sample from clicking.
    const tail = Math.min(1, (frames - i) / fadeOut);
    const value = Math.round(Math.max(-1, Math.min(1, sample(NOTES[kind], i / SAMPLE_RATE) * tail)) * 32767);
    out.setInt16(44 + i * 4, value, true);
    out.setInt16(46 + i * 4, value, true);
  }
  return new Uint8Array(out.buffer);
}
