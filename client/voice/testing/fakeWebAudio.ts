/**
 * Just enough of Web Audio and MediaStream for the microphone chain to run in
 * jsdom: every context is recorded, a closed context stays closed, and each
 * destination carries its own audio track.
 */
import { mediaTrack } from "./fakeLivekit";

class FakeNode {
  connect(next: unknown) {
    return next;
  }
  disconnect() {}
}

export class FakeMediaStream {
  constructor(private tracks: MediaStreamTrack[] = []) {}
  getAudioTracks() {
    return this.tracks;
  }
  getTracks() {
    return this.tracks;
  }
}

export class FakeAudioContext {
  static made: FakeAudioContext[] = [];
  state: "running" | "suspended" | "closed" = "running";
  currentTime = 0;
  destinationTrack = mediaTrack("processed");
  audioWorklet = { addModule: async () => undefined };
  constructor() {
    FakeAudioContext.made.push(this);
  }
  createMediaStreamSource() {
    return new FakeNode();
  }
  createMediaStreamDestination() {
    return Object.assign(new FakeNode(), { stream: new FakeMediaStream([this.destinationTrack]) });
  }
  async resume() {}
  async close() {
    this.state = "closed";
  }
}

class FakeGainNode extends FakeNode {
  gain = { setTargetAtTime() {} };
}

class FakeWorkletNode extends FakeNode {
  port = { postMessage() {}, close() {}, onmessage: null as unknown };
}

/** Puts the stand-ins on the global object; returns the list of contexts made. */
export function installFakeWebAudio(): typeof FakeAudioContext.made {
  Object.assign(globalThis, {
    AudioContext: FakeAudioContext,
    GainNode: FakeGainNode,
    AudioWorkletNode: FakeWorkletNode,
    MediaStream: FakeMediaStream,
  });
  return FakeAudioContext.made;
}
