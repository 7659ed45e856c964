import { t } from "../../ui/i18n";
import { conversationSortTime } from "../records/rules";
import type { ConversationSummary } from "../records/types";

/** Newest activity first. */
export function sortConversations(list: Iterable<ConversationSummary>): ConversationSummary[] {
  return [...list].sort((a, b) => conversationSortTime(b) - conversationSortTime(a));
}

export function conversationTitle(summary: ConversationSummary, meId: string | null): string {
  const name = summary.name?.trim();
  if (name) return name;
  if (summary.type === "direct") {
    const other = summary.members.find((m) => m.userId !== meId) ?? summary.members[0];
    return other?.displayName || t("social.inbox.directFallback");
  }
  const names = summary.members.slice(0, 3).map((m) => m.displayName).filter(Boolean);
  return names.length > 0 ? names.join(", ") : t("social.inbox.groupFallback");
}

/** One line, 56 characters at most, cut with an ellipsis. */
export function conversationPreview(text: string): string {
  const line = text.replace(/\s+/g, " ").trim();
  return line.length > 56 ? `${line.slice(0, 55).trimEnd()}…` : line;
}

/** The selection to show: kept while listed, else the newest conversation, else none. */
export function pickConversation(selected: string | null, sorted: readonly ConversationSummary[]): string | null {
  if (selected !== null && sorted.some((c) => c.id === selected)) return selected;
  return sorted[0]?.id ?? null;
}
