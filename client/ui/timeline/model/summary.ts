import { isGifMessage, isPreviewOnly } from "../../../core/records/rules";
import type { Message } from "../../../core/records/types";
import { t } from "../../i18n";

const MENTION = /<@(&?)([0-9a-fA-F-]{36})>/g;

export interface MentionNames {
  user(id: string): string | null;
  role(id: string): string | null;
}

/** Mention tokens written out as "@" + the name, with the fallback words for unknown ones. */
export function mentionsAsNames(content: string, names: MentionNames): string {
  return content.replace(MENTION, (_, role: string, id: string) =>
    role ? `@${names.role(id) ?? t("chat.mention.roleFallback")}` : `@${names.user(id) ?? t("chat.mention.userFallback")}`,
  );
}

/** One line of quoted text: mentions named, blank runs collapsed, cut to `max` characters. */
export function quoteLine(content: string, names: MentionNames, max = 72): string {
  return mentionsAsNames(content, names).replace(/\s+/g, " ").trim().slice(0, max);
}

/**
 * The one-line summary of a message in the pins and search panels. `keep`
 * characters are kept when the text is longer than `limit`.
 */
export function messageSummary(message: Message, keep: number, limit: number, names?: MentionNames): string {
  if (isPreviewOnly(message) && message.linkPreview) {
    const p = message.linkPreview;
    if (p.title && p.title.trim() !== "") return p.title;
    if (isGifMessage(message)) return t("chat.gif.shortLabel");
    return p.siteName && p.siteName.trim() !== "" ? p.siteName : t("chat.linkLabel");
  }
  const text = (names ? mentionsAsNames(message.content, names) : message.content).trim();
  if (text !== "") return text.length > limit ? `${text.slice(0, keep)}...` : text;
  if (message.attachments.length > 0) return t("chat.attachmentCount", { count: message.attachments.length });
  return t("chat.contentUnavailable");
}

export const pinSummary = (m: Message, names?: MentionNames) => messageSummary(m, 157, 160, names);
export const searchSummary = (m: Message, names?: MentionNames) => messageSummary(m, 177, 180, names);
