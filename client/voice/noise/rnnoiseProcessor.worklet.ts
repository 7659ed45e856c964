/// <reference lib="webworker" />
// Runs on the real-time audio thread: only cuts, posts and plays frames.
import { FrameQueue, type ToAudioThread } from "./frameQueue";

declare abstract class AudioWorkletProcessor {
  readonly port: MessagePort;
  abstract process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean;
}
declare function registerProcessor(name: string, ctor: new () => AudioWorkletProcessor): void;

class RnnoiseProcessor extends AudioWorkletProcessor {
  private readonly frames = new FrameQueue((message, transfer) => this.port.postMessage(message, transfer));

  constructor() {
    super();
    this.port.onmessage = (event: MessageEvent<ToAudioThread>) => this.frames.receive(event.data);
  }

  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean {
    this.frames.render(inputs[0]?.[0], outputs[0]?.[0]);
    return true;
  }
}

registerProcessor("rnnoise-processor", RnnoiseProcessor);
