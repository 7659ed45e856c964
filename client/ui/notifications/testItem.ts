import type { NotificationItem } from "../../core/notifications/mapNotification";

/** A mapped notification with every field empty, for the tests of this folder. */
export function item(over: Partial<NotificationItem> = {}): NotificationItem {
  return {
    id: "n1",
    type: "channelTag",
    rawType: "user_tagged",
    friendshipId: null,
    serverId: null,
    serverName: null,
    channelId: null,
    channelName: null,
    messageId: null,
    conversationId: null,
    conversationName: null,
    conversationMessageId: null,
    actorId: null,
    actorDisplayName: null,
    actorAvatarUrl: null,
    title: "",
    body: "",
    preview: "",
    isRead: false,
    createdAt: "2026-01-01T00:00:00Z",
    readAt: null,
    ...over,
  };
}
