import { beforeEach, describe, expect, it } from "vitest";
import { totalChannelUnread, unreadBadge, useReadStateStore } from "./readStateStore";

const store = () => useReadStateStore.getState();
beforeEach(() => store().reset());

describe("read state", () => {
  it("a snapshot that omits a text channel sets it to 0 and removes its markers", () => {
    store().incrementFromMessage("c2", "m9", "2026-01-01T00:00:00Z");
    store().setServerSnapshots(
      ["c1", "c2"],
      [{ channelId: "c1", unreadCount: 4, firstUnreadAt: "t", firstUnreadMessageId: "m1", lastReadAt: null, lastReadMessageId: "m0" }],
    );
    expect(store().counts).toEqual({ c1: 4, c2: 0 });
    expect(store().firstUnreadMessageId).toEqual({ c1: "m1" });
    expect(store().lastReadAt).toEqual({});
  });

  it("keeps the first unread marker and counts, clearCount keeps markers", () => {
    store().incrementFromMessage("c1", "m1", "t1");
    store().incrementFromMessage("c1", "m2", "t2");
    store().clearCount("c1");
    expect(store()).toMatchObject({ counts: { c1: 0 }, firstUnreadMessageId: { c1: "m1" }, firstUnreadAt: { c1: "t1" } });
  });

  it("a negative unread count is stored as 0; an unchanged viewport keeps the state", () => {
    store().applySnapshot({ channelId: "c1", unreadCount: -3, firstUnreadAt: null, firstUnreadMessageId: null, lastReadAt: null, lastReadMessageId: null });
    expect(store().counts.c1).toBe(0);
    store().setViewportState("c1", true);
    const before = store();
    store().setViewportState("c1", true);
    expect(store()).toBe(before);
  });

  it.each([
    [{}, null],
    [{ a: 3, b: -2 }, "3"],
    [{ a: 99 }, "99"],
    [{ a: 60, b: 40 }, "99+"],
  ])("badge of %o is %s", (counts, badge) => {
    expect(unreadBadge(totalChannelUnread(counts))).toBe(badge);
  });
});
