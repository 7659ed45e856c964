/**
 * What one entry of the notification centre says: kind label, headline,
 * preview, avatar letter and the "server • #channel" context. Pure, so the
 * wording per kind is tested as a table.
 */
import type { NotificationItem, NotificationKind } from "../../core/notifications/mapNotification";
import type { Channel, Server } from "../../core/records/types";
import type { Translate } from "../i18n";

const KIND_KEYS: Record<NotificationKind, string> = {
  channelTag: "notifications.kind.tag",
  reply: "notifications.kind.reply",
  reaction: "notifications.kind.reaction",
  friendRequest: "notifications.kind.friend",
  friendAccepted: "notifications.kind.friend",
  conversation: "notifications.kind.conversation",
  conversationVoicePing: "notifications.kind.call",
  system: "notifications.kind.default",
};

const ACTOR_HEADLINES: Partial<Record<NotificationKind, string>> = {
  channelTag: "notifications.headline.tag",
  reply: "notifications.headline.reply",
  reaction: "notifications.headline.reaction",
  friendRequest: "notifications.headline.friendRequest",
  friendAccepted: "notifications.headline.friendAccepted",
};

const trimmed = (text: string | null | undefined): string => (text ?? "").trim();

export function kindLabel(t: Translate, item: NotificationItem): string {
  return t(KIND_KEYS[item.type]);
}

export function headline(t: Translate, item: NotificationItem): string {
  const title = trimmed(item.title);
  if (title !== "") return title;
  const actor = trimmed(item.actorDisplayName);
  const key = ACTOR_HEADLINES[item.type];
  if (key) return t(key, { actor: actor || t("notifications.actor.someone") });
  // The title is already known to be empty here, so the conversation name is the only text left.
  const conversation = trimmed(item.conversationName);
  if (item.type === "conversation") return conversation || t("notifications.headline.conversationDefault");
  if (item.type === "conversationVoicePing") return conversation || t("notifications.headline.callDefault");
  return actor || t("notifications.headline.default");
}

export function preview(t: Translate, item: NotificationItem): string {
  const text = trimmed(item.preview) || trimmed(item.body);
  if (text !== "") return text;
  return t(item.type === "channelTag" ? "notifications.preview.tag" : "notifications.preview.default");
}

/** The first character of the first name there is, upper-cased; whole code points so emoji stay whole. */
export function avatarLetter(item: NotificationItem): string {
  for (const name of [item.actorDisplayName, item.serverName, item.channelName, "Vesmoro"]) {
    const first = [...trimmed(name)][0];
    if (first !== undefined) return first.toLocaleUpperCase();
  }
  return "N";
}

export interface LoadedNames {
  servers: readonly Server[];
  channels: Readonly<Record<string, readonly Channel[]>>;
}

/**
 * "{server} • #{channel}", the channel part only when a name is known; an
 * entry whose place has no name at all (a friend request too) reads "Bilinmeyen sunucu".
 */
export function contextLine(item: NotificationItem, loaded: LoadedNames): string {
  const server =
    trimmed(item.conversationName) ||
    trimmed(item.serverName) ||
    trimmed(loaded.servers.find((s) => s.id === item.serverId)?.name) ||
    "Bilinmeyen sunucu";
  const channel =
    trimmed(item.channelName) ||
    trimmed(item.serverId && item.channelId ? loaded.channels[item.serverId]?.find((c) => c.id === item.channelId)?.name : "");
  return channel ? `${server} • #${channel}` : server;
}
