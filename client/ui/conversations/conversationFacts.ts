import { conversationTitle } from "../../core/conversations/conversationModel";
import type { ConversationSummary, Friend } from "../../core/records/types";
import type { DirectContact } from "../../core/workspace/workspaceStore";
import type { Translate } from "../i18n";
import { otherMember } from "./inbox";

/** What the open conversation is: a group, a direct line, or a contact the first message will create a line with. */
export interface ConversationFacts {
  kind: "group" | "direct" | "new";
  title: string;
  /** The other person's user name (direct and new). */
  username: string | null;
  memberCount: number;
}

export function factsOf(summary: ConversationSummary | null, contact: DirectContact | null, meId: string | null): ConversationFacts | null {
  if (summary) {
    const other = summary.type === "direct" ? otherMember(summary, meId) : null;
    return { kind: summary.type, title: conversationTitle(summary, meId), username: other?.username ?? null, memberCount: summary.members.length };
  }
  if (contact) return { kind: "new", title: contact.displayName || contact.username, username: contact.username, memberCount: 2 };
  return null;
}

export function headerSubtitle(f: ConversationFacts, t: Translate): string {
  if (f.kind === "group") return t("social.conversationCenter.groupSubtitle", { count: f.memberCount });
  if (f.username === null) return t("social.conversationCenter.defaultSubtitle");
  return t(f.kind === "new" ? "social.conversationCenter.newSubtitle" : "social.conversationCenter.directSubtitle", { username: f.username });
}

export function composerPlaceholder(f: ConversationFacts, t: Translate): string {
  if (f.kind === "group") return t("social.conversationCenter.composer.group", { title: f.title });
  if (f.username === null) return t("social.conversationCenter.composer.default");
  return t(f.kind === "new" ? "social.conversationCenter.composer.new" : "social.conversationCenter.composer.direct", { username: f.username });
}

/** The lead block's second line, shown above the first message once the whole history is loaded. */
export function leadLine(f: ConversationFacts, t: Translate): string {
  if (f.kind === "group") return t("common.membersCount", { count: f.memberCount });
  if (f.username !== null) return `@${f.username}`;
  return t(f.kind === "new" ? "social.conversationCenter.newLeadLabel" : "social.conversationCenter.directLeadLabel");
}

const isOwner = (summary: ConversationSummary, meId: string | null) => summary.members.some((m) => m.userId === meId && m.isOwner);

/** Friends who are not in the conversation yet: the people "Add people" may offer. */
export function addableFriends(summary: ConversationSummary, friends: readonly Friend[]): Friend[] {
  const inside = new Set(summary.members.map((m) => m.userId));
  return friends.filter((f) => !inside.has(f.userId));
}

/** "Add people": both members of a direct line, only owners of a group, and only while some friend is not in it. */
export function mayAddPeople(summary: ConversationSummary, meId: string | null, friends: readonly Friend[]): boolean {
  if (summary.type === "group" && !isOwner(summary, meId)) return false;
  return addableFriends(summary, friends).length > 0;
}

/** "Rename group": owners of a group only. */
export function mayRename(summary: ConversationSummary, meId: string | null): boolean {
  return summary.type === "group" && isOwner(summary, meId);
}
