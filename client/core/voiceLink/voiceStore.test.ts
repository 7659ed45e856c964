import { beforeEach, describe, expect, it } from "vitest";
import { channelOccupants, useVoiceStore } from "./voiceStore";

const store = () => useVoiceStore.getState();
const p = (userId: string, displayName = userId.toUpperCase()) => ({ userId, displayName, avatarUrl: null });
const ids = (list: readonly { userId: string }[] | undefined) => (list ?? []).map((x) => x.userId);
const event = (action: string, scopeId: string, userId: string, displayName: string | null = null) => ({
  action,
  scopeId,
  userId,
  displayName,
  avatarUrl: null,
});

beforeEach(() => store().resetAll());

describe("voice store participant lists", () => {
  it("a snapshot sets every named channel, empty when absent, and leaves the others alone", () => {
    store().setChannelParticipantsSnapshot(["other"], { other: [p("z")] });
    store().setChannelParticipantsSnapshot(["v1", "v2"], { v1: [p("a")] });
    expect(ids(store().channelParticipants.v1)).toEqual(["a"]);
    expect(store().channelParticipants.v2).toEqual([]);
    expect(ids(store().channelParticipants.other)).toEqual(["z"]);
    expect(store().channelParticipants.v1![0]).toEqual({
      userId: "a",
      displayName: "A",
      avatarUrl: null,
      isMuted: false,
      isSpeaking: false,
      isScreenSharing: false,
      screenShareLabel: null,
    });
  });

  it.each([
    // [scope, events, expected ids in v1 / c1]
    ["channel", [event("joined", "v1", "a"), event("joined", "v1", "b"), event("joined", "v1", "a")], ["b", "a"]],
    ["channel", [event("joined", "v1", "a"), event("left", "v1", "a")], []],
    ["channel", [event("joined", "v1", "a"), event("moved", "v1", "a")], []],
    ["conversation", [event("joined", "c1", "a"), event("joined", "c1", "b"), event("left", "c1", "b")], ["a"]],
  ] as const)("hub %s events keep one entry per user in arrival order", (scope, events, expected) => {
    for (const e of events) store().applyVoiceStateChanged(scope, e);
    const list = scope === "channel" ? store().channelParticipants.v1 : store().conversationParticipants.c1;
    expect(ids(list)).toEqual(expected);
  });

  it("a joined event without a display name shows the user id", () => {
    store().applyVoiceStateChanged("channel", event("joined", "v1", "u-1", null));
    expect(store().channelParticipants.v1![0]!.displayName).toBe("u-1");
  });

  it("events for the session's own channel also change the live list, others do not", () => {
    store().setActiveChannel("v1");
    store().setParticipants([p("me")]);
    store().applyVoiceStateChanged("channel", event("joined", "v1", "a"));
    store().applyVoiceStateChanged("channel", event("joined", "v2", "b"));
    expect(ids(store().participants)).toEqual(["me", "a"]);
    expect(ids(channelOccupants(store(), "v1"))).toEqual(["me", "a"]);
    expect(ids(channelOccupants(store(), "v2"))).toEqual(["b"]);
    store().setActiveScreenShare("a");
    store().applyVoiceStateChanged("channel", event("left", "v1", "a"));
    expect(ids(store().participants)).toEqual(["me"]);
    expect(store().activeScreenShareUserId).toBeNull();
    // A conversation event with the same id never touches a channel session.
    store().applyVoiceStateChanged("conversation", event("joined", "v1", "c"));
    expect(ids(store().participants)).toEqual(["me"]);
  });

  it("a profile change reaches every list; resetConnection keeps the lists, resetAll drops them", () => {
    store().setActiveConversation("c1");
    store().setParticipants([p("a")]);
    store().setChannelParticipantsSnapshot(["v1"], { v1: [p("a"), p("b")] });
    store().updateUserProfile("a", { displayName: "Ada", avatarUrl: "https://x/a.png" });
    expect(store().participants[0]).toMatchObject({ displayName: "Ada", avatarUrl: "https://x/a.png" });
    expect(store().channelParticipants.v1!.map((x) => x.displayName)).toEqual(["Ada", "B"]);
    expect(store().conversationParticipants.c1![0]!.displayName).toBe("Ada");
    store().resetConnection();
    expect(store().activeScope).toBeNull();
    expect(store().participants).toEqual([]);
    expect(ids(store().channelParticipants.v1)).toEqual(["a", "b"]);
    store().resetAll();
    expect(store().channelParticipants).toEqual({});
  });
});

describe("voice store session fields", () => {
  const share = (userId: string, isLocal = false) => ({
    userId,
    displayName: userId,
    label: "Screen share",
    surfaceLabel: "Screen",
    isLocal,
    videoTrack: null,
    audioTrack: null,
  });

  it("the shown share goes when its sharer leaves the list or the room", () => {
    store().setActiveChannel("v1");
    store().setParticipants([p("a"), p("b")]);
    store().setScreenShares([share("a"), share("b")]);
    store().setActiveScreenShare("a");
    store().setScreenShares([share("b")]);
    expect(store().activeScreenShareUserId).toBeNull();
    store().setActiveScreenShare("b");
    store().removeParticipant("b");
    expect([store().screenShares, store().activeScreenShareUserId]).toEqual([[], null]);
  });

  it("the local camera flag holds only while a local camera entry exists", () => {
    store().setLocalCameraEnabled(true);
    store().setCameraTracks([{ userId: "me", isLocal: true, videoTrack: null }]);
    expect(store().localCameraEnabled).toBe(true);
    store().setCameraTracks([{ userId: "x", isLocal: false, videoTrack: null }]);
    expect(store().localCameraEnabled).toBe(false);
  });

  it("updateParticipant creates the active list from the live one when it is missing", () => {
    store().setParticipants([p("a")]);
    store().setActiveChannel("v9");
    store().updateParticipant("a", { isSpeaking: true });
    expect(store().channelParticipants.v9).toEqual([expect.objectContaining({ userId: "a", isSpeaking: true })]);
  });

  it("a profile change renames the user's share too", () => {
    store().setScreenShares([share("a")]);
    store().updateUserProfile("a", { displayName: "Ada" });
    expect(store().screenShares[0]!.displayName).toBe("Ada");
  });

  it("resetConnection keeps the participant lists and returns everything else, share options included", () => {
    store().setChannelParticipantsSnapshot(["v1"], { v1: [p("a")] });
    store().setActiveChannel("v1");
    store().setScreenSharePreferences({ resolution: "720p", frameRate: 60, includeAudio: true, contentHint: "motion" });
    store().setSessionPublishCapabilities({ canPublishMicrophone: true, canShareScreen: true });
    store().setConnectionQuality("poor");
    store().resetConnection();
    expect(store()).toMatchObject({
      activeScope: null,
      canShareScreen: false,
      connectionQuality: "unknown",
      screenSharePreferences: { resolution: "1080p", frameRate: 30, includeAudio: false, contentHint: "text" },
    });
    expect(ids(store().channelParticipants.v1)).toEqual(["a"]);
  });
});
