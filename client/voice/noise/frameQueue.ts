/**
 * The audio-thread half of noise suppression: cuts the microphone into
 * 480-sample frames, hands each to the main thread and plays the answers back
 * in order. It never waits: a frame whose answer is late is played unprocessed
 * once more than two frames are queued behind it, and while six frames are
 * unanswered new ones skip the denoiser altogether.
 */
export const FRAME_SIZE = 480;
export const TARGET_DELAY_FRAMES = 2;
export const MAX_PENDING_FRAMES = 6;

export type ToAudioThread = { type: "toggle"; enabled: boolean } | { type: "processed"; id: unknown; buffer: ArrayBuffer };
export type FromAudioThread = { type: "process"; id: number; buffer: ArrayBuffer };

export class FrameQueue {
  private input = new Float32Array(FRAME_SIZE);
  private fill = 0;
  private current: Float32Array | null = null;
  private readIndex = 0;
  enabled = true;
  pending = 0;
  private nextFrameId = 0;
  private nextOutputId = 0;
  private readonly fallback = new Map<number, Float32Array>();
  private readonly ready = new Map<number, Float32Array>();

  constructor(private readonly send: (message: FromAudioThread, transfer: ArrayBuffer[]) => void) {}

  /** One render block: first channel in, first channel out. */
  render(input: Float32Array | undefined, output: Float32Array | undefined): void {
    if (!input || !output) return;
    for (let i = 0; i < input.length; i++) {
      if (this.current === null || this.readIndex >= this.current.length) this.loadNextOutput();
      output[i] = this.current !== null && this.readIndex < this.current.length ? this.current[this.readIndex++]! : 0;
      this.input[this.fill++] = input[i]!;
      if (this.fill === FRAME_SIZE) {
        this.queue(this.input.slice());
        this.fill = 0;
      }
    }
  }

  receive(message: ToAudioThread): void {
    if (message.type === "toggle") {
      this.enabled = message.enabled;
      return;
    }
    const { id } = message;
    if (typeof id !== "number" || id < this.nextOutputId) {
      this.pending = Math.max(0, this.pending - 1);
      return;
    }
    this.ready.set(id, new Float32Array(message.buffer));
    this.fallback.delete(id);
    this.pending = Math.max(0, this.pending - 1);
  }

  private queue(frame: Float32Array): void {
    const id = this.nextFrameId++;
    if (!this.enabled || this.pending >= MAX_PENDING_FRAMES) {
      this.ready.set(id, frame);
      return;
    }
    this.fallback.set(id, frame);
    const copy = frame.slice();
    this.send({ type: "process", id, buffer: copy.buffer }, [copy.buffer]);
    this.pending++;
  }

  private loadNextOutput(): void {
    const id = this.nextOutputId;
    const queued = this.nextFrameId - id;
    let frame = this.ready.get(id);
    if (frame === undefined && queued > TARGET_DELAY_FRAMES) frame = this.fallback.get(id);
    if (frame === undefined) {
      this.current = null;
      return;
    }
    this.ready.delete(id);
    this.fallback.delete(id);
    this.current = frame;
    this.readIndex = 0;
    this.nextOutputId++;
  }
}
