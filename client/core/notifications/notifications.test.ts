import { beforeEach, describe, expect, it } from "vitest";
import { mapNotification, normalizeTagCounts, readNotificationList, type NotificationItem } from "./mapNotification";
import { useNotificationStore } from "./notificationStore";

const store = () => useNotificationStore.getState();
const item = (id: string, over: Partial<NotificationItem> = {}): NotificationItem => ({
  ...mapNotification({ id, type: "user_tagged", createdAt: `2026-01-0${id.length}T00:00:00Z` })!,
  ...over,
});

beforeEach(() => store().reset());

describe("mapping", () => {
  it.each([
    ["role_tagged", "channelTag"],
    ["reply_received", "reply"],
    ["conversation_message_reacted", "reaction"],
    ["friend_request_accepted", "friendAccepted"],
    ["conversation_member_added", "conversation"],
    ["conversation_voice_ping", "conversationVoicePing"],
    ["server_digest_weekly", "system"],
    ["toString", "system"],
  ])("%s maps to %s", (type, kind) => {
    expect(mapNotification({ id: "n", type })?.type).toBe(kind);
  });

  it("takes the actor's fields and reads the list in either shape", () => {
    const raw = { id: "n", type: "reply_received", body: "hi", actor: { userId: "u", displayName: "U", avatarUrl: null } };
    expect(mapNotification(raw)).toMatchObject({ actorId: "u", actorDisplayName: "U", preview: "hi", rawType: "reply_received" });
    expect(readNotificationList({ notifications: [raw] })).toHaveLength(1);
    expect(readNotificationList({ items: [raw] })).toEqual([]);
  });

  it.each([
    ["a list drops counts of 0", [{ channelId: "a", count: 2 }, { channelId: "b", count: 0 }, { count: 3 }], { a: 2 }],
    ["a wrapper object", { channelTagCounts: { a: 1, b: -1 } }, { a: 1 }],
    ["a plain map keeps positive numbers", { a: 3, b: "4" }, { a: 3 }],
    ["anything else", 7, {}],
  ])("tag counts: %s", (_name, answer, expected) => {
    expect(normalizeTagCounts(answer)).toEqual(expected);
  });
});

describe("notification store", () => {
  it("an unread item that comes again unread leaves the count unchanged; read → unread raises it", () => {
    store().upsertNotification(item("a"));
    store().upsertNotification(item("a"));
    expect(store().unreadCount).toBe(1);
    store().upsertNotification(item("a", { isRead: true }));
    expect(store().unreadCount).toBe(0);
    store().upsertNotification(item("a"));
    expect(store().unreadCount).toBe(1);
  });

  it("keeps the list newest first", () => {
    store().applyCenterSnapshot([item("a"), item("ccc"), item("bb")], {}, 3);
    expect(store().notifications.map((n) => n.id)).toEqual(["ccc", "bb", "a"]);
  });

  it("one channel mention read lowers its tag count by one; the channel read removes it", () => {
    store().applyCenterSnapshot([item("a", { channelId: "c1" }), item("bb", { channelId: "c1" }), item("ccc", { channelId: "c1" })], { c1: 3, c2: 0 }, 3);
    expect(store().channelTagCounts).toEqual({ c1: 3 });
    store().markNotificationAsRead("a");
    expect(store()).toMatchObject({ channelTagCounts: { c1: 2 }, unreadCount: 2 });
    expect(store().notifications.find((n) => n.id === "a")!.readAt).not.toBeNull();
    const before = store();
    store().markNotificationAsRead("a");
    expect(store()).toBe(before);
    store().markChannelNotificationsAsRead("c1");
    expect(store()).toMatchObject({ channelTagCounts: {}, unreadCount: 0 });
  });

  it("marking a conversation read keeps tag counts; mark all empties them", () => {
    store().applyCenterSnapshot([item("a", { conversationId: "k" }), item("bb", { channelId: "c" })], { c: 1 }, 2);
    store().markConversationNotificationsAsRead("k");
    expect(store()).toMatchObject({ unreadCount: 1, channelTagCounts: { c: 1 } });
    store().markAllNotificationsAsRead();
    expect(store()).toMatchObject({ unreadCount: 0, channelTagCounts: {} });
    expect(store().notifications.every((n) => n.isRead)).toBe(true);
  });
});
