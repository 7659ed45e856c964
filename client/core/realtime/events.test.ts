import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { channel, member, message, unicode } from "../testing/records";

vi.mock("./reloads", () => ({
  reloadFriendsOverview: vi.fn(async () => undefined),
  reloadConversationSummary: vi.fn(async () => undefined),
  sendNotificationRead: vi.fn(async () => undefined),
}));
vi.mock("./hub", () => ({ leaveChannel: vi.fn(async () => undefined), leaveServer: vi.fn(async () => undefined) }));

import { HUB_EVENTS, TYPING_VISIBLE_MS } from "./events";
import { signalBars } from "./signalBars";
import { useChannelMessageStore } from "../messages/channelMessageStore";
import { useConversationStore } from "../conversations/conversationStore";
import { useNotificationStore } from "../notifications/notificationStore";
import { useReadStateStore } from "../readState/readStateStore";
import { useServerStore } from "../servers/serverStore";
import { useAuthStore } from "../session/authStore";
import { useRealtimeStore } from "./realtimeStore";
import { useFriendsStore } from "../friends/friendsStore";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { reloadFriendsOverview, sendNotificationRead } from "./reloads";
import { leaveChannel, leaveServer } from "./hub";

const handlers = new Map(HUB_EVENTS);
const emit = (name: string, payload: unknown) => handlers.get(name)!(payload as Record<string, unknown>);

beforeEach(() => {
  useAuthStore.setState({ user: { id: "me" } as never, isAuthenticated: true });
  for (const s of [useChannelMessageStore, useNotificationStore, useReadStateStore, useServerStore, useRealtimeStore, useFriendsStore, useWorkspaceStore]) {
    s.getState().reset();
  }
  vi.clearAllMocks();
});
afterEach(() => vi.useRealTimers());

describe("channel messages from the hub", () => {
  it("a NewMessage delivered twice adds one message and counts it unread once", () => {
    emit("NewMessage", message("m1"));
    emit("NewMessage", message("m1"));
    expect(useChannelMessageStore.getState().messages.c1!.map((m) => m.id)).toEqual(["m1"]);
    expect(useReadStateStore.getState().counts.c1).toBe(1);
    expect(useReadStateStore.getState().firstUnreadMessageId.c1).toBe("m1");
  });

  it.each([
    ["my own message", { authorId: "me" }, { channel: null, bottom: false }, 0],
    ["viewed at the bottom", {}, { channel: "c1", bottom: true }, 0],
    ["viewed but scrolled up", {}, { channel: "c1", bottom: false }, 1],
    ["another channel on screen", {}, { channel: "c2", bottom: true }, 1],
  ])("unread counting: %s", (_name, over, viewport, expected) => {
    useReadStateStore.getState().setViewportState(viewport.channel, viewport.bottom);
    emit("NewMessage", message("m1", over));
    expect(useReadStateStore.getState().counts.c1 ?? 0).toBe(expected);
  });

  it.each([
    ["MessageUpdated", () => useChannelMessageStore, { channelId: "c1" }, "c1"],
    ["ConversationMessageUpdated", () => useConversationStore, { channelId: undefined, conversationId: "k1" }, "k1"],
  ] as const)("%s keeps the viewer's reaction highlights and votes", (event, storeOf, scope, scopeId) => {
    const poll = (votes: [number, boolean][]) => ({
      question: "?",
      multipleChoice: false,
      closesAt: null,
      isClosed: false,
      totalVoters: votes.reduce((n, [count]) => n + count, 0),
      options: votes.map(([voteCount, votedByCurrentUser], i) => ({ id: `o${i}`, label: `o${i}`, voteCount, votedByCurrentUser })),
    });
    const stored = message("m1", { ...scope, reactions: [unicode("👍", 1, true)], poll: poll([[1, true], [0, false]]) });
    storeOf().getState().setMessages(scopeId, [stored], false, null);
    // someone else voted and the author edited: the broadcast knows no viewer
    emit(event, message("m1", { ...scope, content: "edited", reactions: [unicode("👍", 2, false)], poll: poll([[1, false], [1, false]]) }));
    const shown = storeOf().getState().messages[scopeId]![0]!;
    expect(shown.content).toBe("edited");
    expect(shown.reactions.map((r) => [r.key, r.count, r.reactedByCurrentUser])).toEqual([["👍", 2, true]]);
    expect(shown.poll!.options.map((o) => [o.voteCount, o.votedByCurrentUser])).toEqual([[1, true], [1, false]]);
  });

  it("a hub reaction update keeps the user's own highlight", () => {
    useChannelMessageStore.getState().setMessages("c1", [message("m1", { reactions: [unicode("👍", 1, true)] })], false, null);
    emit("MessageReactionUpdated", { channelId: "c1", messageId: "m1", reactions: [unicode("👍", 3, false), unicode("🎉", 1, true)] });
    const reactions = useChannelMessageStore.getState().messages.c1![0]!.reactions;
    expect(reactions.map((r) => [r.key, r.count, r.reactedByCurrentUser])).toEqual([["👍", 3, true], ["🎉", 1, false]]);
  });

  it("updates and deletes by id", () => {
    useChannelMessageStore.getState().setMessages("c1", [message("m1"), message("m2")], false, null);
    emit("MessageUpdated", message("m1", { content: "edited" }));
    emit("MessageDeleted", { channelId: "c1", messageId: "m2" });
    expect(useChannelMessageStore.getState().messages.c1!.map((m) => m.content)).toEqual(["edited"]);
  });
});

describe("profile updates", () => {
  it("reach the signed-in user, member lists, messages, replies and friends", () => {
    useServerStore.getState().setMembers("s1", [member("me"), member("u2")]);
    const reply = { authorId: "me", authorDisplayName: "Old", authorAvatarUrl: null, content: "x", isDeleted: false };
    useChannelMessageStore.getState().setMessages("c1", [message("m1", { authorId: "me" }), message("m2", { replyTo: reply })], false, null);
    useFriendsStore.getState().applyOverview({
      friends: [],
      incomingRequests: [{ friendshipId: "f", user: { userId: "me", username: "me", displayName: "Old", avatarUrl: null, status: "online" }, createdAt: "" }],
      outgoingRequests: [],
      blockedUsers: [],
      blockedByUsers: [],
    });
    emit("UserProfileUpdated", { userId: "me", displayName: "New", avatarUrl: "n.png" });
    expect(useAuthStore.getState().user).toMatchObject({ displayName: "New", avatarUrl: "n.png" });
    expect(useServerStore.getState().members.s1!.map((m) => m.displayName)).toEqual(["New", "U2"]);
    const [m1, m2] = useChannelMessageStore.getState().messages.c1!;
    expect([m1!.authorDisplayName, m1!.authorUsername, m2!.replyTo!.authorDisplayName]).toEqual(["New", "other", "New"]);
    expect(useFriendsStore.getState().incomingRequests[0]!.user).toMatchObject({ displayName: "New", username: "me" });
  });
});

describe("typing", () => {
  it("two typing events within 3 s keep one entry until 3 s after the second", () => {
    vi.useFakeTimers();
    const typing = { channelId: "c1", userId: "u2", username: "bo", displayName: "Bo" };
    emit("TypingStarted", typing);
    vi.advanceTimersByTime(2000);
    emit("TypingStarted", typing);
    expect(useRealtimeStore.getState().typing.c1).toHaveLength(1);
    vi.advanceTimersByTime(TYPING_VISIBLE_MS - 1);
    expect(useRealtimeStore.getState().typing.c1).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(useRealtimeStore.getState().typing.c1).toEqual([]);
  });
});

describe("notifications from the hub", () => {
  const raw = (over: Record<string, unknown>) => ({
    id: "n1",
    type: "user_tagged",
    channelId: "c1",
    actor: { userId: "u2", displayName: "Bo" },
    isRead: false,
    createdAt: "2026-01-01T10:00:00Z",
    ...over,
  });

  it("one about the channel being viewed never shows in the list and is marked read at once", () => {
    useServerStore.getState().setActiveChannel("c1");
    emit("NotificationCreated", raw({}));
    expect(useNotificationStore.getState().notifications).toEqual([]);
    expect(sendNotificationRead).toHaveBeenCalledWith("n1");
  });

  it("the channel left selected behind the friends area is not being viewed: its mention is listed", () => {
    useServerStore.getState().setActiveChannel("c1");
    useWorkspaceStore.getState().setActiveWorkspace("friends");
    emit("NotificationCreated", raw({}));
    expect(useNotificationStore.getState()).toMatchObject({ unreadCount: 1 });
    expect(sendNotificationRead).not.toHaveBeenCalled();
  });

  it("one of my own doing is ignored; others are listed and friend ones reload the overview", () => {
    emit("NotificationCreated", raw({ actor: { userId: "me" } }));
    expect(useNotificationStore.getState().notifications).toEqual([]);
    emit("NotificationCreated", raw({ id: "n2", type: "friend_request_received", channelId: null }));
    expect(useNotificationStore.getState()).toMatchObject({ unreadCount: 1 });
    expect(useNotificationStore.getState().notifications[0]!.type).toBe("friendRequest");
    expect(reloadFriendsOverview).toHaveBeenCalledTimes(1);
  });

  it("count updates read a non-numeric unread count as 0", () => {
    emit("NotificationCountsUpdated", { unreadCount: "7", channelTagCounts: [{ channelId: "c1", count: 2 }, { channelId: "c2", count: 0 }] });
    expect(useNotificationStore.getState()).toMatchObject({ unreadCount: 0, channelTagCounts: { c1: 2 }, hydrated: true });
  });
});

describe("server membership events", () => {
  beforeEach(() => {
    const s = useServerStore.getState();
    s.setServers([{ id: "s1", name: "One" } as never]);
    s.setChannels("s1", [channel("c1")]);
    s.setMembers("s1", [member("me"), member("u2")]);
    s.setActiveServer("s1");
  });

  it("a ban of another user changes nothing; a ban of me removes the server", async () => {
    const before = useServerStore.getState();
    emit("ServerBanStateChanged", { serverId: "s1", userId: "u2", isActive: true });
    emit("ServerBanStateChanged", { serverId: "s1", userId: "me", isActive: false });
    expect(useServerStore.getState()).toBe(before);

    emit("ServerBanStateChanged", { serverId: "s1", userId: "me", isActive: true });
    await vi.waitFor(() => expect(useServerStore.getState().servers).toEqual([]));
    expect(leaveChannel).toHaveBeenCalledWith("c1");
    expect(leaveServer).toHaveBeenCalledWith("s1");
    expect(useServerStore.getState()).toMatchObject({ activeServerId: null, activeChannelId: null, channels: {} });
  });

  it("mute, text mute and presence land on the right member entries", () => {
    emit("ServerMuteStateChanged", { serverId: "s1", isMuted: true });
    emit("ServerTextMuteStateChanged", { serverId: "s1", isTextMuted: true });
    emit("PresenceChanged", { userId: "u2", status: "weird" });
    const [me, other] = useServerStore.getState().members.s1!;
    expect(me).toMatchObject({ isMuted: true, isTextMuted: true });
    expect(other).toMatchObject({ isMuted: false, status: "offline" });
  });
});

describe("signal bars", () => {
  it.each([
    ["error", null, 4, "Ping • bağlantı yok"],
    ["connecting", null, 0, "Ping • bağlanıyor"],
    ["connected", null, 3, "Ping"],
    ["connected", 80, 4, "Ping • 80 ms"],
    ["connected", 141, 2, "Ping • 141 ms"],
    ["connected", 221, 1, "Ping • 221 ms"],
  ] as const)("%s with %s ms", (status, ms, bars, tooltip) => {
    expect(signalBars(status, ms)).toMatchObject({ bars, tooltip });
  });
});
