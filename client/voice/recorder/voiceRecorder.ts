/**
 * Records a voice message from the default microphone, at most a minute long,
 * and hands the finished clip over as a file. The capture is its own: it uses
 * the browser's echo cancellation, noise suppression and gain control, not the
 * voice room's microphone chain.
 */

/** Recording types in order of preference; the first the platform records is used. */
export const RECORDING_TYPES = ["audio/webm;codecs=opus", "audio/webm", "audio/mp4"] as const;
export const MAX_RECORDING_MS = 60_000;
export const TICK_MS = 250;
// A last resort in case the ticks are late: the recorder stops here at the latest.
const HARD_STOP_MS = MAX_RECORDING_MS + TICK_MS;

/** The part of MediaRecorder the recorder uses. */
export interface RecorderLike {
  start(timesliceMs: number): void;
  stop(): void;
  readonly state: string;
  ondataavailable: ((e: { data: Blob }) => void) | null;
  onstart: (() => void) | null;
  onstop: (() => void) | null;
}

/** What the platform gives the recorder; a browser supplies the real ones. */
export interface RecorderPlatform {
  isTypeSupported(type: string): boolean;
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  createRecorder(stream: MediaStream, type: string): RecorderLike;
  now(): number;
}

export const browserRecorderPlatform: RecorderPlatform = {
  isTypeSupported: (type) => typeof MediaRecorder !== "undefined" && MediaRecorder.isTypeSupported(type),
  getUserMedia: (constraints) => navigator.mediaDevices.getUserMedia(constraints),
  createRecorder: (stream, type) => new MediaRecorder(stream, { mimeType: type }) as unknown as RecorderLike,
  now: () => Date.now(),
};

export function chooseRecordingType(isTypeSupported: (type: string) => boolean): string | null {
  return RECORDING_TYPES.find((type) => isTypeSupported(type)) ?? null;
}

/** `voice-{ms}.webm` for WebM recordings, `voice-{ms}.m4a` for anything else. */
export function voiceMessageFileName(type: string, nowMs: number): string {
  return `voice-${nowMs}.${type.startsWith("audio/webm") ? "webm" : "m4a"}`;
}

/** Minutes and zero-padded seconds: 0:07, 1:00. */
export function formatElapsed(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

export type RecorderView = { phase: "idle" } | { phase: "starting" } | { phase: "recording"; elapsedMs: number };

export type RecorderFailure = "unsupported" | "permissionDenied";

export interface VoiceRecorderHandlers {
  onView(view: RecorderView): void;
  onFile(file: File): void;
  onFailure(failure: RecorderFailure): void;
}

export interface VoiceRecorder {
  start(): Promise<void>;
  /** Stops and hands the clip over. */
  stop(): void;
  /** Stops and throws the clip away. */
  cancel(): void;
  /** The composer went away: timers cleared, microphone released, chunks dropped, nothing handed over. */
  dispose(): void;
}

export function createVoiceRecorder(handlers: VoiceRecorderHandlers, platform: RecorderPlatform = browserRecorderPlatform): VoiceRecorder {
  let busy = false;
  let recorder: RecorderLike | null = null;
  let stream: MediaStream | null = null;
  let chunks: Blob[] = [];
  let startedAt: number | null = null;
  let discarded = false;
  let disposed = false;
  let ticker: ReturnType<typeof setInterval> | null = null;
  let backstop: ReturnType<typeof setTimeout> | null = null;

  const elapsed = () => (startedAt === null ? 0 : platform.now() - startedAt);
  const clearTimers = () => {
    if (ticker !== null) clearInterval(ticker);
    if (backstop !== null) clearTimeout(backstop);
    ticker = backstop = null;
  };
  const release = () => {
    stream?.getTracks().forEach((track) => track.stop());
    stream = null;
  };
  const stopRecorder = () => {
    if (recorder && recorder.state !== "inactive") recorder.stop();
  };

  const finished = (type: string) => {
    clearTimers();
    release();
    const blob = new Blob(chunks, { type });
    chunks = [];
    recorder = null;
    startedAt = null;
    busy = false;
    if (disposed) return;
    handlers.onView({ phase: "idle" });
    if (discarded || blob.size === 0) return;
    const now = platform.now();
    handlers.onFile(new File([blob], voiceMessageFileName(type, now), { type, lastModified: now }));
  };

  return {
    async start() {
      if (busy || disposed) return;
      const type = chooseRecordingType((t) => platform.isTypeSupported(t));
      if (type === null) return handlers.onFailure("unsupported");
      busy = true;
      discarded = false;
      handlers.onView({ phase: "starting" });
      try {
        stream = await platform.getUserMedia({ audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true } });
      } catch {
        busy = false;
        if (!disposed) {
          handlers.onView({ phase: "idle" });
          handlers.onFailure("permissionDenied");
        }
        return;
      }
      if (disposed) return release();
      const current = platform.createRecorder(stream, type);
      recorder = current;
      current.ondataavailable = (e) => {
        if (e.data.size > 0) chunks.push(e.data);
      };
      current.onstart = () => {
        startedAt = platform.now();
      };
      current.onstop = () => finished(type);
      current.start(TICK_MS);
      handlers.onView({ phase: "recording", elapsedMs: 0 });
      ticker = setInterval(() => {
        if (elapsed() >= MAX_RECORDING_MS) stopRecorder();
        else handlers.onView({ phase: "recording", elapsedMs: elapsed() });
      }, TICK_MS);
      backstop = setTimeout(stopRecorder, HARD_STOP_MS);
    },
    stop: stopRecorder,
    cancel() {
      discarded = true;
      stopRecorder();
    },
    dispose() {
      disposed = true;
      discarded = true;
      clearTimers();
      chunks = [];
      if (recorder) {
        recorder.onstop = null;
        recorder.ondataavailable = null;
        stopRecorder();
      }
      recorder = null;
      release();
    },
  };
}
