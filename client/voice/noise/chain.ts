import type { DenoiseState } from "@shiguredo/rnnoise-wasm";
import { useSettingsStore } from "../../core/settings/settingsStore";
import { denoiseFrame, gainFactor, loadDenoiser } from "./denoiser";
import type { FromAudioThread, ToAudioThread } from "./frameQueue";
import processorUrl from "./rnnoiseProcessor.worklet.ts?worker&url";

interface Chain {
  context: AudioContext;
  source: MediaStreamAudioSourceNode;
  gain: GainNode;
  node: AudioWorkletNode | null;
  denoiser: DenoiseState | null;
  destination: MediaStreamAudioDestinationNode;
}

// At most one chain exists in the client; building a new one tears the old one down first.
let chain: Chain | null = null;

/**
 * Puts the microphone through the gain stage and, when enabled, RNNoise. Gives
 * the stream to publish: the input itself when no processing is asked for or
 * the chain could not be built (the raw microphone is then published).
 */
export async function buildChain(input: MediaStream): Promise<MediaStream> {
  const { noiseSuppressionEnabled, inputGain } = useSettingsStore.getState();
  const factor = gainFactor(inputGain);
  if (!noiseSuppressionEnabled && factor === 1) return input;
  tearDownChain();
  let built: Chain | null = null;
  try {
    const context = new AudioContext({ sampleRate: 48000, latencyHint: "interactive" });
    built = {
      context,
      source: context.createMediaStreamSource(input),
      gain: new GainNode(context, { gain: factor }),
      node: null,
      denoiser: null,
      destination: context.createMediaStreamDestination(),
    };
    chain = built;
    built.source.connect(built.gain);
    let last: AudioNode = built.gain;
    if (noiseSuppressionEnabled) {
      built.denoiser = await loadDenoiser();
      await context.audioWorklet.addModule(processorUrl);
      if (chain !== built) throw new Error("chain replaced while loading");
      const node = new AudioWorkletNode(context, "rnnoise-processor", {
        numberOfInputs: 1,
        numberOfOutputs: 1,
        outputChannelCount: [1],
      });
      built.node = node;
      const owner = built;
      node.port.onmessage = (event: MessageEvent<FromAudioThread>) => answerFrame(owner, event.data);
      built.gain.connect(node);
      node.port.postMessage({ type: "toggle", enabled: true } satisfies ToAudioThread);
      last = node;
    }
    last.connect(built.destination);
    if (context.state === "suspended") void context.resume().catch(() => undefined);
    return built.destination.stream;
  } catch (error) {
    // Replaced by a newer build meanwhile: only this build's own nodes go, the newer chain stays.
    if (built !== null && chain !== built) {
      release(built);
      return input;
    }
    console.warn("[voice] microphone processing chain could not start, publishing the raw microphone", error);
    tearDownChain();
    return input;
  }
}

function answerFrame(owner: Chain, message: FromAudioThread): void {
  if (message?.type !== "process" || typeof message.id !== "number" || owner.denoiser === null || owner.node === null) return;
  const frame = new Float32Array(message.buffer);
  try {
    denoiseFrame(owner.denoiser, frame);
  } catch (error) {
    // The audio thread plays its own copy once this answer is overdue.
    console.warn("[voice] denoise failed", error);
    return;
  }
  owner.node.port.postMessage({ type: "processed", id: message.id, buffer: frame.buffer } satisfies ToAudioThread, [frame.buffer]);
}

/** Moves the live gain smoothly; nothing without a chain. */
export function setLiveGain(percent: number): void {
  if (chain === null) return;
  chain.gain.gain.setTargetAtTime(gainFactor(percent), chain.context.currentTime, 0.05);
}

export function hasChain(): boolean {
  return chain !== null;
}

/** Releases everything; safe without a chain. */
export function tearDownChain(): void {
  const old = chain;
  chain = null;
  if (old !== null) release(old);
}

function release(old: Chain): void {
  try {
    old.denoiser?.destroy();
  } catch {
    // destroyed already
  }
  old.node?.port.close();
  // The output dies with its context; stopping it says so to whoever still holds it.
  for (const track of old.destination.stream.getTracks()) track.stop();
  for (const n of [old.source, old.gain, old.node, old.destination]) {
    try {
      n?.disconnect();
    } catch {
      // not connected
    }
  }
  void old.context.close().catch(() => undefined);
}
