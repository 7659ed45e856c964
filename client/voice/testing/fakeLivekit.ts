/**
 * A stand-in for the parts of livekit-client the voice session uses, so the
 * session's sequences run in jsdom. Every call lands in `calls` in order.
 */
import { vi } from "vitest";

export const calls: string[] = [];

type Handler = (...args: unknown[]) => void;

class Emitter {
  private handlers = new Map<string, Handler[]>();
  on(event: string, h: Handler) {
    this.handlers.set(event, [...(this.handlers.get(event) ?? []), h]);
    return this;
  }
  off() {
    return this;
  }
  emit(event: string, ...args: unknown[]) {
    for (const h of this.handlers.get(event) ?? []) h(...args);
  }
}

export function mediaTrack(label = "mic"): MediaStreamTrack {
  const t = { id: `${label}-${Math.random()}`, kind: "audio", readyState: "live", enabled: true, label } as unknown as MediaStreamTrack & { readyState: string };
  (t as unknown as { stop(): void }).stop = () => {
    (t as { readyState: string }).readyState = "ended";
    calls.push(`stop:${label}`);
  };
  (t as unknown as { getSettings(): object }).getSettings = () => ({});
  return t;
}

export class FakeLocalAudioTrack {
  constructor(public mediaStreamTrack: MediaStreamTrack) {}
  stop() {
    if (this.mediaStreamTrack.readyState !== "ended") this.mediaStreamTrack.stop();
  }
  async replaceTrack(track: MediaStreamTrack) {
    calls.push("replaceTrack");
    this.mediaStreamTrack = track;
  }
}

/** A received audio track: attaching gives (or reuses) an audio element. */
export class FakeRemoteAudioTrack {
  mediaStreamTrack = mediaTrack("remote");
  attached: HTMLAudioElement[] = [];
  attach(el?: HTMLAudioElement) {
    const target = el ?? document.createElement("audio");
    this.attached.push(target);
    return target;
  }
  detach(el: HTMLAudioElement) {
    this.attached = this.attached.filter((x) => x !== el);
  }
  setVolume() {}
}

export class FakePublication {
  isMuted = false;
  constructor(public source: string, public track: FakeLocalAudioTrack | FakeRemoteAudioTrack | null, public kind = "audio") {}
  get audioTrack() {
    return this.track;
  }
}

export class FakeParticipant extends Emitter {
  isSpeaking = false;
  isMicrophoneEnabled = false;
  isScreenShareEnabled = false;
  connectionQuality = "excellent";
  audioTrackPublications = new Map<string, FakePublication>();
  trackPublications = new Map<string, FakePublication>();
  constructor(public identity: string, public name = identity.toUpperCase()) {
    super();
  }
  getTrackPublication(source: string) {
    return [...this.trackPublications.values()].find((p) => p.source === source);
  }
  setVolume() {}
}

export class FakeLocalParticipant extends FakeParticipant {
  publishTrack = vi.fn(async (track: MediaStreamTrack, opts: { source: string }) => {
    calls.push(`publish:${opts.source}`);
    const pub = new FakePublication(opts.source, new FakeLocalAudioTrack(track));
    this.trackPublications.set(opts.source, pub);
    this.audioTrackPublications.set(opts.source, pub);
    this.isMicrophoneEnabled = true;
    return pub;
  });
  unpublishTrack = vi.fn(async () => {
    calls.push("unpublish");
    this.trackPublications.delete("microphone");
    this.audioTrackPublications.delete("microphone");
    this.isMicrophoneEnabled = false;
  });
  setMicrophoneEnabled = vi.fn(async (enabled: boolean) => {
    calls.push(`micEnabled:${enabled}`);
    this.isMicrophoneEnabled = enabled;
    const pub = this.getTrackPublication("microphone");
    if (pub) pub.isMuted = !enabled;
  });
  setScreenShareEnabled = vi.fn(async (enabled: boolean, _capture?: unknown, _publish?: unknown) => {
    calls.push(`screenShare:${enabled}`);
    this.isScreenShareEnabled = enabled;
  });
  setCameraEnabled = vi.fn(async (enabled: boolean) => {
    calls.push(`camera:${enabled}`);
  });
}

export const rooms: FakeRoom[] = [];
export const connectBehaviour: { fail: boolean; gate: Promise<void> | null } = { fail: false, gate: null };

export class FakeRoom extends Emitter {
  localParticipant = new FakeLocalParticipant("me", "Me");
  remoteParticipants = new Map<string, FakeParticipant>();
  constructor() {
    super();
    rooms.push(this);
  }
  async connect(url: string) {
    calls.push(`connect:${url}`);
    if (connectBehaviour.gate) await connectBehaviour.gate;
    if (connectBehaviour.fail) throw new Error("media server unreachable");
  }
  async disconnect() {
    calls.push("disconnect");
    this.emit("disconnected");
  }
  async switchActiveDevice() {
    return true;
  }
}

export const captureBehaviour = { failures: 0 };

/** The module factory for vi.mock("livekit-client"). */
export function fakeLivekitModule() {
  const names = new Proxy({}, { get: (_t, key) => String(key) });
  return {
    Room: FakeRoom,
    RoomEvent: {
      ParticipantConnected: "participantConnected",
      ParticipantDisconnected: "participantDisconnected",
      Disconnected: "disconnected",
      ...Object.fromEntries(["ActiveSpeakersChanged", "TrackMuted", "TrackUnmuted", "LocalTrackPublished", "LocalTrackUnpublished",
        "TrackPublished", "TrackUnpublished", "TrackSubscribed", "TrackUnsubscribed", "ConnectionQualityChanged"].map((k) => [k, k])),
    },
    ParticipantEvent: names,
    Track: {
      Source: { Microphone: "microphone", ScreenShare: "screen_share", ScreenShareAudio: "screen_share_audio", Camera: "camera" },
      Kind: { Audio: "audio", Video: "video" },
    },
    createLocalAudioTrack: vi.fn(async () => {
      calls.push("capture");
      if (captureBehaviour.failures > 0) {
        captureBehaviour.failures--;
        throw new DOMException("Permission denied", "NotAllowedError");
      }
      return new FakeLocalAudioTrack(mediaTrack("raw"));
    }),
  };
}
