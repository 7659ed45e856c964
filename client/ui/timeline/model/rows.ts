import { parseTime } from "../../../core/records/read";
import type { Message } from "../../../core/records/types";

/** A new header starts when the author changes or more than five minutes passed. */
export const GROUP_GAP_MS = 300_000;

export interface UnreadContext {
  meId: string | null;
  /** When the user joined the server; messages before it are never new to them. */
  joinedAt: number | null;
  firstUnreadAt: number | null;
  firstUnreadMessageId: string | null;
}

export interface TimelineRow {
  message: Message;
  hasHeader: boolean;
  unread: boolean;
  /** The "New" divider goes above this row. */
  divider: boolean;
}

export function isUnreadRecent(message: Message, ctx: UnreadContext): boolean {
  if (ctx.meId !== null && message.authorId === ctx.meId) return false;
  const created = parseTime(message.createdAt);
  if (created === null) return false;
  if (ctx.joinedAt !== null && created <= ctx.joinedAt) return false;
  if (ctx.firstUnreadMessageId !== null && message.id === ctx.firstUnreadMessageId) return true;
  return ctx.firstUnreadAt !== null && created > ctx.firstUnreadAt;
}

function startsGroup(message: Message, previous: Message | undefined): boolean {
  if (!previous || previous.authorId !== message.authorId) return true;
  const at = parseTime(message.createdAt);
  const before = parseTime(previous.createdAt);
  return at === null || before === null || at - before > GROUP_GAP_MS;
}

/** Headers, unread marks and dividers for a list given oldest first. */
export function buildRows(messages: readonly Message[], ctx: UnreadContext): TimelineRow[] {
  const rows: TimelineRow[] = new Array(messages.length);
  let previousUnread = false;
  for (let i = 0; i < messages.length; i += 1) {
    const message = messages[i]!;
    const unread = isUnreadRecent(message, ctx);
    rows[i] = { message, hasHeader: startsGroup(message, messages[i - 1]), unread, divider: unread && !previousUnread };
    previousUnread = unread;
  }
  return rows;
}

/** Sizes in the 1,024-based units the attachment list shows. */
export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

/** A poll option's share of all votes, in whole percent. */
export function pollShare(votes: number, total: number): number {
  return total > 0 ? Math.round((votes / total) * 100) : 0;
}

/** The ids of the options that lead a closed poll (none when nobody voted). */
export function leadingOptions(options: readonly { id: string; voteCount: number }[]): Set<string> {
  const top = Math.max(0, ...options.map((o) => o.voteCount));
  return new Set(top > 0 ? options.filter((o) => o.voteCount === top).map((o) => o.id) : []);
}

/**
 * The file name an embedded image is saved under: the URL's last path
 * segment when it has an extension, else a cleaned title with one chosen
 * from the URL's ending.
 */
export function embedFileName(url: string, title: string | null): string {
  let path = url;
  try {
    path = new URL(url).pathname;
  } catch {
    path = url.split(/[?#]/)[0] ?? "";
  }
  const last = decodeSafe(path.split("/").pop() ?? "");
  if (last.includes(".")) return last;
  const base = (title && title.trim() !== "" ? title.trim() : "media").replace(/[^\p{L}\p{N}._-]+/gu, "_");
  const lower = url.toLowerCase().split(/[?#]/)[0] ?? "";
  const ext = lower.endsWith(".gif") || lower.endsWith("gif") ? ".gif" : lower.endsWith(".webp") || lower.endsWith("webp") ? ".webp" : ".png";
  return base + ext;
}

function decodeSafe(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}
