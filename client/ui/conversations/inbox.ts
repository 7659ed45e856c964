import { conversationTitle } from "../../core/conversations/conversationModel";
import type { NotificationItem } from "../../core/notifications/mapNotification";
import { conversationSortTime } from "../../core/records/rules";
import type { ConversationSummary } from "../../core/records/types";

export type InboxFilter = "all" | "direct" | "group";

const INVITE_PREFIX = "vesmoro-invite:";

/**
 * The invite code a conversation message carries, or null when it is no
 * invite message; an invite message with nothing after the prefix has an
 * empty code, and shows a card that cannot be opened.
 */
export function inviteCodeOf(content: string): string | null {
  const trimmed = content.trim();
  return trimmed.startsWith(INVITE_PREFIX) ? trimmed.slice(INVITE_PREFIX.length).trim() : null;
}

/** Whitespace collapsed to single blanks, then cut to `keep` characters plus "…" when longer than `limit`. */
export function oneLine(text: string, limit: number, keep = limit - 1): string {
  const line = text.replace(/\s+/g, " ").trim();
  return line.length > limit ? `${line.slice(0, keep)}…` : line;
}

/** The inbox's last-message line: the author, ": " and the content on one line of at most 56 characters. */
export function lastMessageLine(summary: ConversationSummary): string | null {
  const last = summary.lastMessage;
  if (!last) return null;
  return `${last.authorDisplayName}: ${oneLine(last.content, 56, 55)}`;
}

/**
 * Inbox search and filter. A conversation matches when its title, a blank
 * and its last message's content, lower-cased with the app's locale, contain
 * the lower-cased trimmed query.
 */
export function filterInbox(
  sorted: readonly ConversationSummary[],
  filter: InboxFilter,
  query: string,
  meId: string | null,
  lower: (text: string) => string,
): ConversationSummary[] {
  const q = lower(query.trim());
  return sorted.filter((c) => {
    if (filter !== "all" && c.type !== filter) return false;
    if (q === "") return true;
    return lower(`${conversationTitle(c, meId)} ${c.lastMessage?.content ?? ""}`).includes(q);
  });
}

/** Unread notifications of each conversation, for the inbox's badges. */
export function unreadByConversation(notifications: readonly NotificationItem[]): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const n of notifications) {
    if (!n.isRead && n.conversationId) counts[n.conversationId] = (counts[n.conversationId] ?? 0) + 1;
  }
  return counts;
}

/** The other person of a direct conversation (the first member when the user is alone in it). */
export function otherMember(summary: ConversationSummary, meId: string | null) {
  return summary.members.find((m) => m.userId !== meId) ?? summary.members[0] ?? null;
}

/** "GR" for groups, else the title's first letter. */
export function avatarText(type: "direct" | "group" | "new", title: string): string {
  if (type === "group") return "GR";
  return (title.trim()[0] ?? "?").toLocaleUpperCase();
}

/**
 * A hidden conversation stays out of the inbox until something newer than
 * the moment it was hidden happens in it (a message, a rename).
 */
export function shownInInbox(summary: ConversationSummary, hiddenAt: Readonly<Record<string, number>>): boolean {
  const at = hiddenAt[summary.id];
  return at === undefined || conversationSortTime(summary) > at;
}
