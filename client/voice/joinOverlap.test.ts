/**
 * A join overlapped at each of its waits by a leave, a switch or a second join
 * of the same channel. The microphone chain is the real one over a Web Audio
 * stand-in, so "which chain is in use" is the chain's own answer.
 */
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("livekit-client", async () => (await import("./testing/fakeLivekit")).fakeLivekitModule());
vi.mock("./noise/rnnoiseProcessor.worklet.ts?worker&url", () => ({ default: "processor.js" }));
vi.mock("./noise/denoiser", async (original) => ({
  ...(await original<typeof import("./noise/denoiser")>()),
  loadDenoiser: vi.fn(async () => {
    calls.push("denoiser");
    if (held.chain) await held.chain;
    return { destroy: () => undefined, processFrame: () => undefined };
  }),
}));
vi.mock("./speaking", () => ({ startSpeakingMonitor: () => () => undefined }));
vi.mock("../core/api/messageApi", () => ({ channelVoiceApi: { join: vi.fn(), leave: vi.fn() } }));

import { channelVoiceApi } from "../core/api/messageApi";
import type { VoiceJoinTicket } from "../core/records/types";
import { useServerStore } from "../core/servers/serverStore";
import { useAuthStore } from "../core/session/authStore";
import { DEFAULT_SETTINGS, useSettingsStore } from "../core/settings/settingsStore";
import { channel, member } from "../core/testing/records";
import { useToastStore } from "../core/toast/toastStore";
import { readResumeMarker } from "../core/voiceLink/resumeMarker";
import { useVoiceStore } from "../core/voiceLink/voiceStore";
import { hasChain } from "./noise/chain";
import { runtime } from "./runtime";
import * as session from "./session";
import { registerVoiceSoundPlayer } from "./soundCue";
import { calls, captured, connectBehaviour, holdBehaviour, rooms, type FakeRoom } from "./testing/fakeLivekit";
import { installFakeWebAudio } from "./testing/fakeWebAudio";

const contexts = installFakeWebAudio();
const held: { ticket: Promise<void> | null; chain: Promise<void> | null } = { ticket: null, chain: null };
const toasts = () => useToastStore.getState().toasts.map((x) => x.message);
const ticket: VoiceJoinTicket = { token: "tok", url: "ws://media", participants: [], canPublishMicrophone: true, canShareScreen: true };

type Point = "ticket" | "connect" | "capture" | "chain" | "publish";
const REACHED: Record<Point, string> = {
  ticket: "rest:join:v1",
  connect: "connect:ws://media",
  capture: "capture",
  chain: "denoiser",
  publish: "publish:microphone",
};

/** Holds the next call at `point` until the returned function is called. */
function hold(point: Point): () => void {
  let open!: () => void;
  const gate = new Promise<void>((r) => (open = r));
  if (point === "ticket" || point === "chain") held[point] = gate;
  if (point === "connect") connectBehaviour.gate = gate;
  if (point === "capture") holdBehaviour.captureGate = gate;
  if (point === "publish") holdBehaviour.publishGate = gate;
  return open;
}

function releaseHolds(): void {
  held.ticket = held.chain = connectBehaviour.gate = holdBehaviour.captureGate = holdBehaviour.publishGate = null;
}

/** Lets every started step run to its end. */
async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) {
    await runtime.microphoneEnabledSyncPromise;
    await runtime.microphonePipelineRefreshPromise;
    await new Promise((r) => setTimeout(r, 0));
  }
}

const micPublications = () => rooms.flatMap((r: FakeRoom) => r.localParticipant.microphonePublications());

beforeEach(async () => {
  if (runtime.currentRoom || useVoiceStore.getState().connecting) await session.leaveActiveVoiceSession({ playSound: false });
  await settle();
  releaseHolds();
  calls.length = rooms.length = captured.length = contexts.length = 0;
  connectBehaviour.fail = false;
  sessionStorage.clear();
  localStorage.clear();
  useToastStore.setState({ toasts: [] });
  useVoiceStore.getState().resetAll();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, noiseSuppressionEnabled: true, inputGain: 100 });
  useAuthStore.setState({ user: { id: "me", avatarUrl: null } as never });
  useServerStore.getState().reset();
  useServerStore.getState().setChannels("s1", [channel("v1", { type: "voice" }), channel("v2", { type: "voice" })]);
  useServerStore.getState().setMembers("s1", [member("me")]);
  registerVoiceSoundPlayer((cue) => calls.push(`sound:${cue}`));
  vi.mocked(channelVoiceApi.join)
    .mockReset()
    .mockImplementation(async (id) => {
      calls.push(`rest:join:${id}`);
      if (held.ticket) await held.ticket;
      return ticket;
    });
  vi.mocked(channelVoiceApi.leave).mockReset().mockImplementation(async (id) => void calls.push(`rest:leave:${id}`));
});

const OVERLAPS = {
  leave: { run: () => session.leaveActiveVoiceSession(), final: null },
  "switch to v2": { run: () => session.joinVoiceChannel("v2"), final: "v2" },
  "second join of v1": { run: () => session.joinVoiceChannel("v1"), final: "v1" },
} as const;

const ROWS = (Object.keys(REACHED) as Point[]).flatMap((point) =>
  (Object.keys(OVERLAPS) as (keyof typeof OVERLAPS)[]).map((overlap) => [overlap, point] as const),
);

describe("a join overlapped at each of its waits", () => {
  it.each(ROWS)("%s arriving at the %s", async (overlap, point) => {
    const open = hold(point);
    const first = session.joinVoiceChannel("v1");
    await vi.waitFor(() => expect(calls).toContain(REACHED[point]));
    releaseHolds();
    const mark = calls.length;
    await OVERLAPS[overlap].run();
    open();
    expect(await first).toBeNull();
    await settle();
    const final = OVERLAPS[overlap].final;
    const after = calls.slice(mark);

    // Nothing captured stays live but the microphone of the session that won.
    const live = captured.filter((t) => t.mediaStreamTrack.readyState === "live");
    expect(live).toEqual(final ? [runtime.currentLocalAudioTrack] : []);
    // At most one microphone publication, and it is the session's.
    expect(micPublications()).toHaveLength(final ? 1 : 0);
    if (final) expect(micPublications()[0]!.track).toBe(runtime.currentPublishedAudioTrack);
    // No toast at all; no join sound after a leave, one for a winning join.
    expect(toasts()).toEqual([]);
    expect(after.filter((c) => c === "sound:join")).toHaveLength(final ? 1 : 0);
    // The service ends where the client ends.
    const rest = calls.filter((c) => c.startsWith("rest:"));
    if (final) expect(rest.slice(rest.lastIndexOf(`rest:join:${final}`))).not.toContain(`rest:leave:${final}`);
    else expect(rest.at(-1)).toBe("rest:leave:v1");
    expect(readResumeMarker()?.roomId ?? null).toBe(final);
    expect(useVoiceStore.getState()).toMatchObject({ activeChannelId: final, connecting: false });
    // The chain in use is the newest; every older one is closed.
    const open_ = contexts.filter((c) => c.state !== "closed");
    if (final) {
      expect(open_).toEqual([contexts.at(-1)]);
      expect(runtime.currentPublishedAudioTrack?.mediaStreamTrack).toBe(contexts.at(-1)!.destinationTrack);
    } else {
      expect(open_).toEqual([]);
      expect(hasChain()).toBe(false);
    }
    const unusedProcessed = contexts.filter((c) => c.destinationTrack !== runtime.currentPublishedAudioTrack?.mediaStreamTrack);
    expect(unusedProcessed.map((c) => c.destinationTrack.readyState)).not.toContain("live");
  });
});

describe("microphone controls during the join's microphone step", () => {
  const CONTROLS = {
    "a push-to-talk press": {
      arrange: () => useSettingsStore.setState({ voiceActivationMode: "push-to-talk" }),
      act: () => session.applyPushToTalkState(true),
      muted: false,
    },
    "a mute toggle": { arrange: () => undefined, act: () => session.toggleMicrophoneMute(), muted: true },
  } as const;
  const MIC_ROWS = (["capture", "chain", "publish"] as const).flatMap((point) =>
    (Object.keys(CONTROLS) as (keyof typeof CONTROLS)[]).map((control) => [control, point] as const),
  );

  it.each(MIC_ROWS)("%s at the %s publishes once and ends in its state", async (control, point) => {
    CONTROLS[control].arrange();
    const open = hold(point);
    const join = session.joinVoiceChannel("v1");
    await vi.waitFor(() => expect(calls).toContain(REACHED[point]));
    releaseHolds();
    CONTROLS[control].act();
    open();
    await join;
    await settle();
    const muted = CONTROLS[control].muted;
    expect(calls.filter((c) => c === "publish:microphone")).toHaveLength(1);
    expect(micPublications().length).toBe(muted ? 0 : 1);
    expect(captured.filter((t) => t.mediaStreamTrack.readyState === "live")).toHaveLength(muted ? 0 : 1);
    expect(useVoiceStore.getState().isMuted).toBe(muted);
    if (!muted) expect(rooms[0]!.localParticipant.isMicrophoneEnabled).toBe(true);
  });
});
