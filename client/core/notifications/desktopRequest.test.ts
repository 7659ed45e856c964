import { describe, expect, it } from "vitest";
import { desktopRequest, normaliseBody, targetFromAction } from "./desktopRequest";
import type { NotificationItem } from "./mapNotification";

const item = (patch: Partial<NotificationItem> = {}): NotificationItem => ({
  id: "n1",
  type: "channelTag",
  rawType: "user_tagged",
  friendshipId: null,
  serverId: "s1",
  serverName: "Deep Circuit",
  channelId: "c1",
  channelName: "general",
  messageId: "m1",
  conversationId: null,
  conversationName: null,
  conversationMessageId: null,
  actorId: "u1",
  actorDisplayName: "Ada",
  actorAvatarUrl: null,
  title: "",
  body: "hello there",
  preview: "",
  isRead: false,
  createdAt: "2026-01-01T00:00:00Z",
  readAt: null,
  ...patch,
});

describe("desktop notification request", () => {
  it.each([
    ["actor and server", {}, "Ada · Deep Circuit", "#general: hello there"],
    ["conversation wins over server", { channelName: null, conversationName: " Crew " }, "Ada · Crew", "Crew: hello there"],
    ["no actor, no names", { actorDisplayName: "  ", serverName: null, channelName: null }, "Vesmoro", "hello there"],
    ["empty body falls back to the title", { body: " ", title: "Pinged" }, "Ada · Deep Circuit", "#general: Pinged"],
    ["nothing at all", { body: "", title: "", channelName: null }, "Ada · Deep Circuit", "Yeni bildirim"],
  ])("%s", (_, patch, title, body) => {
    const request = desktopRequest(item(patch), true);
    expect(request.title).toBe(title);
    expect(request.body).toBe(body);
    expect(request.actionTypeId).toBe("vesmoro-notification-actions");
    expect(request.extra).toMatchObject({ kind: "notification", notificationId: "n1", serverId: "s1", channelId: "c1", messageId: "m1" });
  });

  it("carries no action type when registering one failed", () => {
    expect("actionTypeId" in desktopRequest(item(), false)).toBe(false);
  });

  it.each([
    ["a  b\n\tc ", "a b c"],
    ["   \n ", "Yeni bildirim"],
    ["x".repeat(180), "x".repeat(180)],
    ["x".repeat(300), `${"x".repeat(179)}…`],
    [`${"x".repeat(178)} yy`, `${"x".repeat(178)}…`],
  ])("body %j is normalised", (input, expected) => {
    expect(normaliseBody(input)).toBe(expected);
  });

  it("reads the target back from a click only when it is one of ours", () => {
    const extra = desktopRequest(item({ conversationId: "cv", serverId: null }), true).extra;
    expect(targetFromAction({ actionId: "open-notification", extra })).toEqual({
      notificationId: "n1",
      friendshipId: null,
      serverId: null,
      channelId: "c1",
      messageId: "m1",
      conversationId: "cv",
      conversationMessageId: null,
    });
    expect(targetFromAction({ extra: { kind: "other", notificationId: "n1" } })).toBeNull();
    expect(targetFromAction({ extra: { kind: "notification", notificationId: 5 } })).toBeNull();
    expect(targetFromAction(null)).toBeNull();
  });
});
