import { asString, asStringOrNull, asBoolean, asArray, asNumber, isObject } from "../records/read";

export type NotificationKind =
  | "channelTag"
  | "reply"
  | "reaction"
  | "friendRequest"
  | "friendAccepted"
  | "conversation"
  | "conversationVoicePing"
  | "system";

/** One entry of the notification centre. */
export interface NotificationItem {
  id: string;
  type: NotificationKind;
  rawType: string;
  friendshipId: string | null;
  serverId: string | null;
  serverName: string | null;
  channelId: string | null;
  channelName: string | null;
  messageId: string | null;
  conversationId: string | null;
  conversationName: string | null;
  conversationMessageId: string | null;
  actorId: string | null;
  actorDisplayName: string | null;
  actorAvatarUrl: string | null;
  title: string;
  body: string;
  preview: string;
  isRead: boolean;
  createdAt: string;
  readAt: string | null;
}

const KINDS: Record<string, NotificationKind> = {
  user_tagged: "channelTag",
  role_tagged: "channelTag",
  reply_received: "reply",
  message_reacted: "reaction",
  conversation_message_reacted: "reaction",
  friend_request_received: "friendRequest",
  friend_request_accepted: "friendAccepted",
  conversation_message_received: "conversation",
  conversation_member_added: "conversation",
  conversation_voice_ping: "conversationVoicePing",
};

export function mapNotification(raw: unknown): NotificationItem | null {
  if (!isObject(raw) || typeof raw.id !== "string") return null;
  const actor = isObject(raw.actor) ? raw.actor : {};
  const rawType = asString(raw.type);
  const body = asString(raw.body);
  return {
    id: raw.id,
    type: Object.hasOwn(KINDS, rawType) ? KINDS[rawType]! : "system",
    rawType,
    friendshipId: asStringOrNull(raw.friendshipId),
    serverId: asStringOrNull(raw.serverId),
    serverName: asStringOrNull(raw.serverName),
    channelId: asStringOrNull(raw.channelId),
    channelName: asStringOrNull(raw.channelName),
    messageId: asStringOrNull(raw.messageId),
    conversationId: asStringOrNull(raw.conversationId),
    conversationName: asStringOrNull(raw.conversationName),
    conversationMessageId: asStringOrNull(raw.conversationMessageId),
    actorId: asStringOrNull(actor.userId),
    actorDisplayName: asStringOrNull(actor.displayName),
    actorAvatarUrl: asStringOrNull(actor.avatarUrl),
    title: asString(raw.title),
    body,
    preview: body,
    isRead: asBoolean(raw.isRead),
    createdAt: asString(raw.createdAt),
    readAt: asStringOrNull(raw.readAt),
  };
}

/** The answer of the list call: a plain list, or an object holding `notifications`. */
export function readNotificationList(answer: unknown): NotificationItem[] {
  const list = Array.isArray(answer) ? answer : isObject(answer) ? asArray(answer.notifications) : [];
  return list.flatMap((raw) => {
    const item = mapNotification(raw);
    return item ? [item] : [];
  });
}

/** Tag counts arrive as a list of records, a wrapper object or a plain map; keep counts above 0. */
export function normalizeTagCounts(answer: unknown): Record<string, number> {
  const result: Record<string, number> = {};
  if (Array.isArray(answer)) {
    for (const r of answer) {
      if (isObject(r) && typeof r.channelId === "string" && typeof r.count === "number" && r.count > 0) {
        result[r.channelId] = r.count;
      }
    }
    return result;
  }
  if (!isObject(answer)) return result;
  if ("channelTagCounts" in answer) return normalizeTagCounts(answer.channelTagCounts);
  for (const [k, v] of Object.entries(answer)) if (typeof v === "number" && Number.isFinite(v) && v > 0) result[k] = v;
  return result;
}

export function readUnreadCount(answer: unknown): number {
  return Math.max(0, isObject(answer) ? asNumber(answer.unreadCount) : 0);
}
