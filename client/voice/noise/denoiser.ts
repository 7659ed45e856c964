import type { DenoiseState } from "@shiguredo/rnnoise-wasm";
import { FRAME_SIZE } from "./frameQueue";

const SCALE = 32768;
const clamp = (v: number, lo: number, hi: number) => (v < lo ? lo : v > hi ? hi : v);

/**
 * Denoises one frame in place on the main thread: RNNoise takes floats on the
 * 16-bit scale, the audio graph speaks -1 .. 1.
 */
export function denoiseFrame(state: Pick<DenoiseState, "processFrame">, frame: Float32Array): void {
  for (let i = 0; i < frame.length; i++) frame[i] = clamp(frame[i]! * SCALE, -32768, 32767);
  state.processFrame(frame);
  for (let i = 0; i < frame.length; i++) frame[i] = clamp(frame[i]! / SCALE, -1, 1);
}

export async function loadDenoiser(): Promise<DenoiseState> {
  // Loaded on first use: the module carries the RNNoise wasm inside it.
  const { Rnnoise } = await import("@shiguredo/rnnoise-wasm");
  const rnnoise = await Rnnoise.load();
  if (rnnoise.frameSize !== FRAME_SIZE) throw new Error(`RNNoise frame size ${rnnoise.frameSize}, expected ${FRAME_SIZE}`);
  return rnnoise.createDenoiseState();
}

/** Gain factor of a percentage: clamped to 0 .. 2, anything not finite is 1. */
export function gainFactor(percent: number): number {
  if (!Number.isFinite(percent)) return 1;
  return clamp(percent / 100, 0, 2);
}
