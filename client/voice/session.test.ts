import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("livekit-client", async () => (await import("./testing/fakeLivekit")).fakeLivekitModule());
vi.mock("./noise/chain", () => ({ buildChain: vi.fn(async (s: MediaStream) => s), tearDownChain: vi.fn(), setLiveGain: vi.fn() }));
vi.mock("../core/api/messageApi", () => ({ channelVoiceApi: { join: vi.fn(), leave: vi.fn() } }));
vi.mock("../core/api/conversationApi", () => ({
  conversationApi: { joinVoice: vi.fn(), leaveVoice: vi.fn(), getVoiceParticipants: vi.fn(async () => []), pingVoice: vi.fn() },
}));

import { ApiError } from "../core/api/http";
import { channelVoiceApi } from "../core/api/messageApi";
import { conversationApi } from "../core/api/conversationApi";
import type { VoiceJoinTicket } from "../core/records/types";
import { useServerStore } from "../core/servers/serverStore";
import { useAuthStore } from "../core/session/authStore";
import { DEFAULT_SETTINGS, useSettingsStore } from "../core/settings/settingsStore";
import { channel, member } from "../core/testing/records";
import { useToastStore } from "../core/toast/toastStore";
import { readResumeMarker, RESUME_KEY } from "../core/voiceLink/resumeMarker";
import { DEFAULT_SCREEN_SHARE_PREFERENCES, useVoiceStore } from "../core/voiceLink/voiceStore";
import { PENDING_LEAVES_KEY } from "./pendingLeaves";
import { runtime } from "./runtime";
import * as session from "./session";
import { registerVoiceSoundPlayer } from "./soundCue";
import { startScreenShare, toggleCamera, updateScreenSharePreferences } from "./screenShare";
import { calls, captureBehaviour, connectBehaviour, FakeParticipant, FakePublication, FakeRemoteAudioTrack, rooms } from "./testing/fakeLivekit";

const store = () => useVoiceStore.getState();
const toasts = () => useToastStore.getState().toasts.map((x) => x.message);
const ticket = (over: Partial<VoiceJoinTicket> = {}): VoiceJoinTicket => ({
  token: "tok",
  url: "ws://media",
  participants: [{ userId: "ada", displayName: "Ada", avatarUrl: "a.png" }],
  canPublishMicrophone: true,
  canShareScreen: true,
  ...over,
});

beforeEach(async () => {
  if (runtime.currentRoom) await session.leaveActiveVoiceSession({ playSound: false });
  calls.length = 0;
  rooms.length = 0;
  connectBehaviour.fail = false;
  connectBehaviour.gate = null;
  captureBehaviour.failures = 0;
  sessionStorage.clear();
  localStorage.clear();
  useToastStore.setState({ toasts: [] });
  store().resetAll();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, noiseSuppressionEnabled: false, inputGain: 100 });
  useAuthStore.setState({ user: { id: "me", avatarUrl: "me.png" } as never });
  useServerStore.getState().reset();
  useServerStore.getState().setChannels("s1", [channel("v1", { type: "voice" }), channel("v2", { type: "voice" })]);
  useServerStore.getState().setMembers("s1", [member("me")]);
  registerVoiceSoundPlayer((cue) => calls.push(`sound:${cue}`));
  vi.mocked(channelVoiceApi.join).mockReset().mockImplementation(async (id) => (calls.push(`rest:join:${id}`), ticket()));
  vi.mocked(channelVoiceApi.leave).mockReset().mockImplementation(async (id) => void calls.push(`rest:leave:${id}`));
  vi.mocked(conversationApi.joinVoice).mockReset().mockImplementation(async (id) => (calls.push(`rest:join:${id}`), ticket({ canShareScreen: false })));
  vi.mocked(conversationApi.leaveVoice).mockReset().mockImplementation(async (id) => void calls.push(`rest:leave:${id}`));
  calls.length = 0;
});

describe("session states", () => {
  it("a channel join ends connected: scope, capabilities, local user and the ticket's people, marker, join sound", async () => {
    expect(await session.joinVoiceChannel("v1")).toBeNull();
    const s = store();
    expect(s).toMatchObject({ activeScope: "channel", activeChannelId: "v1", activeConversationId: null, connecting: false });
    expect(s).toMatchObject({ canPublishMicrophone: true, canShareScreen: true, isMuted: false, connectionQuality: "excellent" });
    expect(s.participants.map((p) => [p.userId, p.avatarUrl, p.isMuted])).toEqual([["ada", "a.png", false], ["me", "me.png", false]]);
    expect(s.channelParticipants.v1!.map((p) => p.userId)).toEqual(["ada", "me"]);
    expect(readResumeMarker()).toEqual({ scope: "channel", roomId: "v1", serverId: "s1" });
    expect(calls).toEqual(["rest:join:v1", "connect:ws://media", "capture", "publish:microphone", "micEnabled:true", "sound:join"]);
  });

  it("joining the session already active does nothing", async () => {
    await session.joinVoiceChannel("v1");
    calls.length = 0;
    await session.joinVoiceChannel("v1");
    expect(calls).toEqual([]);
  });

  it("switching sends the old leave before the new join and plays only the join sound", async () => {
    await session.joinVoiceChannel("v1");
    calls.length = 0;
    await session.joinVoiceChannel("v2");
    expect(calls.filter((c) => c.startsWith("rest:") || c.startsWith("sound:"))).toEqual(["rest:leave:v1", "rest:join:v2", "sound:join"]);
    expect(store().activeChannelId).toBe("v2");
    expect(rooms[0]!.localParticipant.unpublishTrack).toHaveBeenCalled();
  });

  it("a conversation call is never server-muted and cannot share without permission in the answer", async () => {
    useServerStore.getState().setMembers("s1", [member("me", { isMuted: true })]);
    await session.joinConversationVoice("c1");
    expect(store()).toMatchObject({ activeScope: "conversation", activeConversationId: "c1", isMuted: false, canShareScreen: false });
    expect(readResumeMarker()).toEqual({ scope: "conversation", roomId: "c1", serverId: null });
  });

  it.each([
    ["the REST join fails", () => vi.mocked(channelVoiceApi.join).mockRejectedValueOnce(new Error("down")), []],
    ["the media server is unreachable", () => (connectBehaviour.fail = true), ["rest:join:v1"]],
  ])("when %s: full clean-up, a leave, no marker, the failure text", async (_name, arrange, before) => {
    arrange();
    const text = await session.joinVoiceChannel("v1");
    expect(text).toBe("The voice channel could not be joined.");
    expect(toasts()).toEqual([text]);
    expect(calls.filter((c) => c.startsWith("rest:"))).toEqual([...before, "rest:leave:v1"]);
    expect(store()).toMatchObject({ activeScope: null, connecting: false, participants: [] });
    expect(sessionStorage.getItem(RESUME_KEY)).toBeNull();
    expect(runtime.currentRoom).toBeNull();
  });

  it("a failed join whose leave also fails queues the leave", async () => {
    connectBehaviour.fail = true;
    vi.mocked(channelVoiceApi.leave).mockRejectedValue(new ApiError(null, null, "offline"));
    await session.joinVoiceChannel("v1");
    expect(JSON.parse(localStorage.getItem(PENDING_LEAVES_KEY)!)).toEqual([{ scope: "channel", roomId: "v1" }]);
  });

  it("leaving returns to idle, resets the share options and removes the marker", async () => {
    await session.joinVoiceChannel("v1");
    store().setScreenSharePreferences({ resolution: "720p", frameRate: 60, includeAudio: true, contentHint: "motion" });
    calls.length = 0;
    await session.leaveVoiceChannel();
    expect(calls.filter((c) => c.startsWith("rest:") || c.startsWith("sound:") || c === "disconnect")).toEqual([
      "sound:leave",
      "disconnect",
      "rest:leave:v1",
    ]);
    expect(store()).toMatchObject({ activeScope: null, screenSharePreferences: DEFAULT_SCREEN_SHARE_PREFERENCES });
    expect(store().channelParticipants.v1).toBeDefined();
    expect(sessionStorage.getItem(RESUME_KEY)).toBeNull();
  });

  it("an unexpected disconnect cleans up without a REST leave and keeps the marker for a reload", async () => {
    await session.joinVoiceChannel("v1");
    calls.length = 0;
    rooms[0]!.handleDisconnect();
    expect(store()).toMatchObject({ activeScope: null, connecting: false, screenSharePreferences: DEFAULT_SCREEN_SHARE_PREFERENCES });
    expect(calls.some((c) => c.startsWith("rest:"))).toBe(false);
    expect(readResumeMarker()?.roomId).toBe("v1");
    expect(runtime.currentRoom).toBeNull();
  });

  it("remote participants come and go with the room's events", async () => {
    await session.joinVoiceChannel("v1");
    const room = rooms[0]!;
    room.emit("participantConnected", new FakeParticipant("bob"));
    expect(store().participants.map((p) => p.userId)).toEqual(["ada", "me", "bob"]);
    expect(store().participants.at(-1)).toMatchObject({ displayName: "BOB", isMuted: true });
    room.emit("participantDisconnected", new FakeParticipant("bob"));
    expect(store().participants.map((p) => p.userId)).toEqual(["ada", "me"]);
    expect(calls.filter((c) => c.startsWith("sound:"))).toEqual(["sound:join", "sound:join", "sound:leave"]);
  });
});

describe("microphone", () => {
  it("a join answer without speech joins listen-only without touching the device", async () => {
    vi.mocked(channelVoiceApi.join).mockResolvedValueOnce(ticket({ canPublishMicrophone: false }));
    await session.joinVoiceChannel("v1");
    expect(store()).toMatchObject({ isMuted: true, canPublishMicrophone: false, activeChannelId: "v1" });
    expect(calls).not.toContain("capture");
    expect(toasts()).toEqual(["You joined the voice channel. You do not have permission to speak in this channel."]);
  });

  it("a microphone that fails twice keeps the session, listen-only", async () => {
    captureBehaviour.failures = 2;
    await session.joinVoiceChannel("v1");
    expect(calls.filter((c) => c === "capture")).toHaveLength(2);
    expect(store()).toMatchObject({ activeChannelId: "v1", isMuted: true });
    expect(store().participants.find((p) => p.userId === "me")).toMatchObject({ isMuted: true, isSpeaking: false });
    expect(toasts()[0]).toMatch(/^You joined the voice channel, but the microphone could not be enabled/);
  });

  it("mute releases the device in open mic; unmute captures and publishes anew", async () => {
    await session.joinVoiceChannel("v1");
    calls.length = 0;
    session.toggleMicrophoneMute();
    await runtime.microphoneEnabledSyncPromise;
    expect(calls).toEqual(["micEnabled:false", "unpublish", "stop:raw"]);
    expect(store()).toMatchObject({ isMuted: true, manualMutePreference: true });
    calls.length = 0;
    session.toggleMicrophoneMute();
    await runtime.microphoneEnabledSyncPromise;
    // Published while the store still says muted, so it starts disabled and is then enabled.
    expect(calls).toEqual(["capture", "publish:microphone", "micEnabled:false", "micEnabled:true"]);
    expect(store()).toMatchObject({ isMuted: false, manualMutePreference: false });
  });

  it("two quick toggles end in the state of the last one", async () => {
    await session.joinVoiceChannel("v1");
    session.toggleMicrophoneMute();
    session.toggleMicrophoneMute();
    await runtime.microphoneEnabledSyncPromise;
    expect(store().isMuted).toBe(false);
    expect(runtime.currentPublishedAudioTrack).not.toBeNull();
  });

  it("push-to-talk: a released key keeps the track published but disabled; deafening releases it", async () => {
    useSettingsStore.setState({ voiceActivationMode: "push-to-talk" });
    await session.joinVoiceChannel("v1");
    expect(store().isMuted).toBe(true);
    session.applyPushToTalkState(true);
    await runtime.microphoneEnabledSyncPromise;
    expect(store().isMuted).toBe(false);
    calls.length = 0;
    session.applyPushToTalkState(false);
    await runtime.microphoneEnabledSyncPromise;
    expect(calls).toEqual(["micEnabled:false"]);
    session.toggleDeafen();
    await runtime.microphoneEnabledSyncPromise;
    expect(calls).toContain("unpublish");
    expect(runtime.currentLocalAudioTrack).toBeNull();
  });

  it("server mute: pressing mute is refused; lifting it brings the microphone back only without a manual mute", async () => {
    await session.joinVoiceChannel("v1");
    useServerStore.getState().setMembers("s1", [member("me", { isMuted: true })]);
    session.syncServerVoiceMuteState("s1", true);
    await runtime.microphoneEnabledSyncPromise;
    expect(store().isMuted).toBe(true);
    expect(runtime.currentLocalAudioTrack).toBeNull();
    session.toggleMicrophoneMute();
    expect(store().manualMutePreference).toBe(false);
    expect(toasts()).toEqual([
      "You are server-muted in this server. You can keep listening.",
      "You are server-muted in this server. You can listen, but you cannot turn on the microphone.",
    ]);
    useServerStore.getState().setMembers("s1", [member("me", { isMuted: false })]);
    session.syncServerVoiceMuteState("s1", false);
    await runtime.microphoneEnabledSyncPromise;
    expect(store().isMuted).toBe(false);
  });

  it("a mute lift in another server changes nothing", async () => {
    await session.joinVoiceChannel("v1");
    session.syncServerVoiceMuteState("s9", true);
    expect(store().isMuted).toBe(false);
    expect(toasts()).toEqual([]);
  });
});

describe("joins that overlap", () => {
  it("a second join while the first still waits for its ticket wins; the first leaves quietly", async () => {
    let release!: () => void;
    vi.mocked(channelVoiceApi.join).mockImplementationOnce(
      (id) => new Promise((resolve) => (release = () => (calls.push(`rest:join:${id}`), resolve(ticket())))),
    );
    const first = session.joinVoiceChannel("v1");
    const second = session.joinVoiceChannel("v2");
    await second;
    release();
    expect(await first).toBeNull();
    expect(store()).toMatchObject({ activeChannelId: "v2", connecting: false });
    expect(runtime.currentRoom).toBe(rooms[0]);
    expect(calls.filter((c) => c.startsWith("rest:"))).toEqual(["rest:join:v2", "rest:join:v1", "rest:leave:v1"]);
    expect(toasts()).toEqual([]);
  });

  it("a leave during a connect calls the join off without touching later sessions", async () => {
    let connected!: () => void;
    connectBehaviour.gate = new Promise<void>((r) => (connected = r));
    const join = session.joinVoiceChannel("v1");
    await vi.waitFor(() => expect(calls).toContain("connect:ws://media"));
    await session.leaveActiveVoiceSession();
    connected();
    expect(await join).toBeNull();
    expect(store()).toMatchObject({ activeScope: null, connecting: false });
    expect(runtime.currentRoom).toBeNull();
    expect(calls.filter((c) => c.startsWith("rest:"))).toEqual(["rest:join:v1", "rest:leave:v1"]);
  });
});

describe("a join right after a leave or a failed join", () => {
  it.each([
    ["a leave", async () => void (await session.joinVoiceChannel("v1")), () => session.leaveVoiceChannel()],
    ["a failed join", async () => undefined, () => ((connectBehaviour.fail = true), session.joinVoiceChannel("v1"))],
  ])("after %s, the service hears the leave before the next join of the channel", async (_name, arrange, end) => {
    await arrange();
    let answer!: () => void;
    vi.mocked(channelVoiceApi.leave).mockImplementationOnce(
      (id) => new Promise<void>((resolve) => (calls.push(`rest:leave:${id}`), (answer = () => (calls.push("rest:left"), resolve())))),
    );
    vi.mocked(channelVoiceApi.join).mockImplementation(async (id) => (calls.push(`rest:join:${id}`), ticket()));
    calls.length = 0;
    const ended = end();
    await vi.waitFor(() => expect(calls).toContain("rest:leave:v1"));
    connectBehaviour.fail = false;
    // The user clicks the channel again while the leave is still on its way.
    const again = session.joinVoiceChannel("v1");
    await new Promise((r) => setTimeout(r, 20));
    answer();
    await ended;
    expect(await again).toBeNull();
    const rest = calls.filter((c) => c.startsWith("rest:"));
    expect(rest.slice(rest.indexOf("rest:leave:v1"))).toEqual(["rest:leave:v1", "rest:left", "rest:join:v1"]);
    expect(store()).toMatchObject({ activeChannelId: "v1", connecting: false });
  });
});

describe("screen share and camera", () => {
  beforeEach(() => {
    Object.defineProperty(navigator, "mediaDevices", { configurable: true, value: { getDisplayMedia: vi.fn() } });
  });

  it("a conversation call refuses a share before anything starts", async () => {
    await session.joinConversationVoice("c1");
    await startScreenShare();
    expect(toasts()).toEqual(["You need to be in a voice channel first to start a stream."]);
    expect(calls).not.toContain("screenShare:true");
  });

  it.each([
    ["a cancelled picker is silent", "AbortError", []],
    ["a refusal is silent", "NotAllowedError", []],
    ["another failure is told", "NotReadableError", ["Screen sharing could not be started."]],
  ])("%s", async (_name, errorName, expected) => {
    await session.joinVoiceChannel("v1");
    rooms[0]!.localParticipant.setScreenShareEnabled.mockRejectedValueOnce(new DOMException("x", errorName));
    await startScreenShare();
    expect(toasts()).toEqual(expected);
    expect(store().screenShareStarting).toBe(false);
  });

  it("starts with the chosen profile and shows the own share", async () => {
    await session.joinVoiceChannel("v1");
    await updateScreenSharePreferences({ resolution: "720p", frameRate: 60 });
    expect(store().screenSharePreferences).toEqual({ resolution: "720p", frameRate: 60, includeAudio: false, contentHint: "motion" });
    const lp = rooms[0]!.localParticipant;
    lp.setScreenShareEnabled.mockImplementationOnce(async () => {
      lp.trackPublications.set("screen_share", new FakePublication("screen_share", null, "video"));
      lp.isScreenShareEnabled = true;
    });
    await startScreenShare();
    expect(lp.setScreenShareEnabled.mock.calls[0]![2]).toEqual({ screenShareEncoding: { maxBitrate: 4_000_000, maxFramerate: 60 } });
    expect(store().screenShares.map((e) => [e.userId, e.isLocal, e.label])).toEqual([["me", true, "Screen share"]]);
    expect(store().activeScreenShareUserId).toBe("me");
    expect(store().participants.find((p) => p.userId === "me")).toMatchObject({ isScreenSharing: true, screenShareLabel: "Screen" });
    expect(toasts()).toEqual(["The stream started."]);
  });

  it("enabling the camera twice quickly starts it once", async () => {
    await session.joinVoiceChannel("v1");
    await Promise.all([toggleCamera(true), toggleCamera(true)]);
    expect(calls.filter((c) => c.startsWith("camera:"))).toEqual(["camera:true"]);
    expect(store().cameraStarting).toBe(false);
  });
});

describe("deafen", () => {
  /** A remote participant with a microphone track arrives in the session's room. */
  function speakerArrives(id: string) {
    const p = new FakeParticipant(id);
    const track = new FakeRemoteAudioTrack();
    const pub = new FakePublication("microphone", track);
    p.audioTrackPublications.set("microphone", pub);
    p.trackPublications.set("microphone", pub);
    p.isMicrophoneEnabled = true;
    rooms[0]!.remoteParticipants.set(id, p);
    rooms[0]!.emit("participantConnected", p);
    return track;
  }

  it("detaches everyone, skips newcomers, and undeafening attaches all of them", async () => {
    await session.joinVoiceChannel("v1");
    const bob = speakerArrives("bob");
    expect(bob.attached).toHaveLength(1);

    session.toggleDeafen();
    await runtime.microphoneEnabledSyncPromise;
    expect(bob.attached).toHaveLength(0);
    expect(runtime.currentLocalAudioTrack).toBeNull();

    const cy = speakerArrives("cy");
    expect(cy.attached).toHaveLength(0);

    session.toggleDeafen();
    await runtime.microphoneEnabledSyncPromise;
    expect([bob.attached.length, cy.attached.length]).toEqual([1, 1]);
    expect(store()).toMatchObject({ isDeafened: false, isMuted: false });
  });
});
