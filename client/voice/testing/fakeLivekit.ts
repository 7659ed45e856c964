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

let nextSid = 1;

export class FakePublication {
  isMuted = false;
  trackSid = `TR_${nextSid++}`;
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

/** A gate a test opens by hand: `wait()` holds until `open()`. */
export function gate() {
  let open!: () => void;
  const promise = new Promise<void>((r) => (open = r));
  return { promise, open, wait: () => promise };
}

/**
 * Waiting points a test may hold: each, when set, is awaited inside the call.
 * `publishGate` holds `publishTrack`, `captureGate` holds `createLocalAudioTrack`.
 */
export const holdBehaviour: { publishGate: Promise<void> | null; captureGate: Promise<void> | null } = { publishGate: null, captureGate: null };

/**
 * Like the library: publications are kept per track (by track sid), so two
 * microphone publications can exist side by side; the microphone's enabled
 * state and `setMicrophoneEnabled` act on the first one only; publishing
 * needs a connected room.
 */
export class FakeLocalParticipant extends FakeParticipant {
  room: FakeRoom | null = null;
  constructor(identity: string, name?: string) {
    super(identity, name);
    Object.defineProperty(this, "isMicrophoneEnabled", {
      get: () => !(this.getTrackPublication("microphone")?.isMuted ?? true),
      set: () => undefined,
    });
  }
  /** Every live microphone publication, in order. */
  microphonePublications() {
    return [...this.trackPublications.values()].filter((p) => p.source === "microphone");
  }
  publishTrack = vi.fn(async (track: MediaStreamTrack, opts: { source: string }) => {
    calls.push(`publish:${opts.source}`);
    if (holdBehaviour.publishGate) await holdBehaviour.publishGate;
    if (this.room?.state !== "connected") throw new Error("cannot publish track when not connected");
    const pub = new FakePublication(opts.source, new FakeLocalAudioTrack(track));
    this.trackPublications.set(pub.trackSid, pub);
    this.audioTrackPublications.set(pub.trackSid, pub);
    return pub;
  });
  unpublishTrack = vi.fn(async (track: FakeLocalAudioTrack | MediaStreamTrack, stop = true) => {
    calls.push("unpublish");
    const pub = [...this.trackPublications.values()].find((p) => p.track === track || p.track?.mediaStreamTrack === track);
    if (!pub) return;
    this.trackPublications.delete(pub.trackSid);
    this.audioTrackPublications.delete(pub.trackSid);
    if (stop) (pub.track as FakeLocalAudioTrack).stop();
  });
  setMicrophoneEnabled = vi.fn(async (enabled: boolean) => {
    calls.push(`micEnabled:${enabled}`);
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
  /** What the library does to local tracks when the room ends: unpublished and stopped. */
  dropAll() {
    for (const pub of this.trackPublications.values()) (pub.track as FakeLocalAudioTrack | null)?.stop();
    this.trackPublications.clear();
    this.audioTrackPublications.clear();
  }
}

export const rooms: FakeRoom[] = [];
export const connectBehaviour: { fail: boolean; gate: Promise<void> | null } = { fail: false, gate: null };

/**
 * Fails the way the library fails: a connect that cannot reach the media
 * server emits `disconnected` before it rejects; a disconnect during the
 * connect rejects it and emits `disconnected`; a second disconnect is silent.
 */
export class FakeRoom extends Emitter {
  localParticipant = new FakeLocalParticipant("me", "Me");
  remoteParticipants = new Map<string, FakeParticipant>();
  state: "disconnected" | "connecting" | "connected" = "disconnected";
  private cancelConnect: ((error: Error) => void) | null = null;
  constructor() {
    super();
    this.localParticipant.room = this;
    rooms.push(this);
  }
  async connect(url: string) {
    calls.push(`connect:${url}`);
    this.state = "connecting";
    const cancelled = new Promise<never>((_r, reject) => (this.cancelConnect = reject));
    cancelled.catch(() => undefined);
    try {
      if (connectBehaviour.gate) await Promise.race([connectBehaviour.gate, cancelled]);
      if (connectBehaviour.fail) throw new Error("could not establish signal connection");
    } catch (error) {
      this.handleDisconnect();
      throw error;
    } finally {
      this.cancelConnect = null;
    }
    if (this.state !== "connecting") throw new Error("Client initiated disconnect");
    this.state = "connected";
  }
  async disconnect() {
    calls.push("disconnect");
    this.cancelConnect?.(new Error("Client initiated disconnect"));
    this.handleDisconnect();
  }
  /** The media connection ends: local tracks are unpublished and stopped, `disconnected` is emitted once. */
  handleDisconnect() {
    if (this.state === "disconnected") return;
    this.state = "disconnected";
    this.localParticipant.dropAll();
    this.emit("disconnected");
  }
  async switchActiveDevice() {
    return true;
  }
}

export const captureBehaviour = { failures: 0 };
/** Every microphone the stand-in captured, in order. */
export const captured: FakeLocalAudioTrack[] = [];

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
    ConnectionState: { Disconnected: "disconnected", Connecting: "connecting", Connected: "connected", Reconnecting: "reconnecting" },
    Track: {
      Source: { Microphone: "microphone", ScreenShare: "screen_share", ScreenShareAudio: "screen_share_audio", Camera: "camera" },
      Kind: { Audio: "audio", Video: "video" },
    },
    createLocalAudioTrack: vi.fn(async () => {
      calls.push("capture");
      if (holdBehaviour.captureGate) await holdBehaviour.captureGate;
      if (captureBehaviour.failures > 0) {
        captureBehaviour.failures--;
        throw new DOMException("Permission denied", "NotAllowedError");
      }
      const track = new FakeLocalAudioTrack(mediaTrack("raw"));
      captured.push(track);
      return track;
    }),
  };
}
