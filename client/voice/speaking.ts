import { useVoiceStore } from "../core/voiceLink/voiceStore";

export const SPEAKING_RMS_THRESHOLD = 0.018;
export const SPEAKING_HOLD_MS = 180;

/** Root mean square of one window of time-domain samples. */
export function rms(samples: Float32Array): number {
  let sum = 0;
  for (const v of samples) sum += v * v;
  return samples.length === 0 ? 0 : Math.sqrt(sum / samples.length);
}

let sharedContext: AudioContext | null = null;

function analysisContext(): AudioContext | null {
  if (typeof AudioContext === "undefined") return null;
  if (sharedContext === null || sharedContext.state === "closed") sharedContext = new AudioContext();
  if (sharedContext.state === "suspended") void sharedContext.resume().catch(() => undefined);
  return sharedContext;
}

/**
 * Watches one participant's microphone and writes `isSpeaking` when it
 * changes: loud within the last 180 ms and not muted in the store. Returns the
 * stop handle, or null where the platform has no audio analysis.
 */
export function startSpeakingMonitor(userId: string, track: MediaStreamTrack): (() => void) | null {
  let ctx: AudioContext | null;
  let source: MediaStreamAudioSourceNode;
  let analyser: AnalyserNode;
  try {
    ctx = analysisContext();
    if (ctx === null) return null;
    source = ctx.createMediaStreamSource(new MediaStream([track]));
    analyser = ctx.createAnalyser();
    analyser.fftSize = 512;
    analyser.smoothingTimeConstant = 0.72;
    source.connect(analyser);
  } catch (error) {
    console.warn("[voice] speaking monitor unavailable", error);
    return null;
  }
  const samples = new Float32Array(analyser.fftSize);
  let lastLoud = -Infinity;
  let shown: boolean | null = null;
  let frame = 0;
  const tick = () => {
    analyser.getFloatTimeDomainData(samples);
    const now = performance.now();
    if (rms(samples) > SPEAKING_RMS_THRESHOLD) lastLoud = now;
    const entry = useVoiceStore.getState().participants.find((p) => p.userId === userId);
    const speaking = entry !== undefined && !entry.isMuted && now - lastLoud < SPEAKING_HOLD_MS;
    // Written only on change, so the room's own speaker updates are not overwritten every frame.
    if (speaking !== shown && entry !== undefined) {
      shown = speaking;
      useVoiceStore.getState().updateParticipant(userId, { isSpeaking: speaking });
    }
    frame = requestAnimationFrame(tick);
  };
  frame = requestAnimationFrame(tick);
  return () => {
    cancelAnimationFrame(frame);
    useVoiceStore.getState().updateParticipant(userId, { isSpeaking: false });
    try {
      source.disconnect();
      analyser.disconnect();
    } catch {
      // already disconnected
    }
  };
}
