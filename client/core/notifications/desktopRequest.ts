import type { NotificationItem } from "./mapNotification";

export const ACTION_TYPE_ID = "vesmoro-notification-actions";
export const OPEN_ACTION_ID = "open-notification";
const EMPTY_BODY = "Yeni bildirim";
const BODY_LIMIT = 180;

/** The ids a desktop notification carries, handed back when it is clicked. */
export interface NotificationTargetIds {
  notificationId: string;
  friendshipId: string | null;
  serverId: string | null;
  channelId: string | null;
  messageId: string | null;
  conversationId: string | null;
  conversationMessageId: string | null;
}

export interface DesktopNotificationRequest {
  title: string;
  body: string;
  autoCancel: true;
  extra: { kind: "notification" } & NotificationTargetIds;
  actionTypeId?: string;
}

const trimmed = (value: string | null | undefined) => (value ?? "").trim();

/** One space for every run of white space; long bodies end in "…" at 180 code units. */
export function normaliseBody(text: string): string {
  const flat = text.replace(/\s+/g, " ").trim();
  if (flat === "") return EMPTY_BODY;
  if (flat.length <= BODY_LIMIT) return flat;
  return `${flat.slice(0, BODY_LIMIT - 1).trimEnd()}…`;
}

export function desktopRequest(item: NotificationItem, withActionType: boolean): DesktopNotificationRequest {
  const target = trimmed(item.conversationName) || trimmed(item.serverName) || "Vesmoro";
  const actor = trimmed(item.actorDisplayName);
  const prefix = trimmed(item.channelName) ? `#${trimmed(item.channelName)}: ` : trimmed(item.conversationName) ? `${trimmed(item.conversationName)}: ` : "";
  const text = trimmed(item.body) || trimmed(item.title) || EMPTY_BODY;
  const request: DesktopNotificationRequest = {
    title: actor ? `${actor} · ${target}` : target,
    body: normaliseBody(prefix + text),
    autoCancel: true,
    extra: {
      kind: "notification",
      notificationId: item.id,
      friendshipId: item.friendshipId,
      serverId: item.serverId,
      channelId: item.channelId,
      messageId: item.messageId,
      conversationId: item.conversationId,
      conversationMessageId: item.conversationMessageId,
    },
  };
  if (withActionType) request.actionTypeId = ACTION_TYPE_ID;
  return request;
}

const idOrNull = (value: unknown) => (typeof value === "string" ? value : null);

/** The target of a clicked notification, or null when the message is not one of ours. */
export function targetFromAction(message: unknown): NotificationTargetIds | null {
  const extra = typeof message === "object" && message !== null ? (message as { extra?: unknown }).extra : undefined;
  if (typeof extra !== "object" || extra === null) return null;
  const e = extra as Record<string, unknown>;
  if (e["kind"] !== "notification" || typeof e["notificationId"] !== "string") return null;
  return {
    notificationId: e["notificationId"],
    friendshipId: idOrNull(e["friendshipId"]),
    serverId: idOrNull(e["serverId"]),
    channelId: idOrNull(e["channelId"]),
    messageId: idOrNull(e["messageId"]),
    conversationId: idOrNull(e["conversationId"]),
    conversationMessageId: idOrNull(e["conversationMessageId"]),
  };
}
