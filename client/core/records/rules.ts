import { parseTime } from "./read";
import type { ConversationSummary, InvitePreview, LegalDocument, LegalSection, Message, Poll, ServerMember } from "./types";
import { asBoolean, asString, isObject } from "./read";

/** A timeout counts only while its end lies in the future. */
export function isTimedOut(member: Pick<ServerMember, "timedOutUntil">, now = Date.now()): boolean {
  const until = parseTime(member.timedOutUntil);
  return until !== null && until > now;
}

export function pollAcceptsVotes(poll: Poll, now = Date.now()): boolean {
  if (poll.isClosed) return false;
  const closes = parseTime(poll.closesAt);
  return closes === null || closes > now;
}

/** A message that is nothing but its preview's link shows the preview alone. */
export function isPreviewOnly(message: Pick<Message, "content" | "linkPreview">): boolean {
  return message.linkPreview !== null && message.content.trim() === message.linkPreview.url;
}

export function isGifMessage(message: Pick<Message, "linkPreview">): boolean {
  return message.linkPreview?.siteName === "KLIPY";
}

export const INVITE_MESSAGE_PREFIX = "vesmoro-invite:";

/** The invite code carried by a conversation message, or null for an ordinary one. */
export function inviteCodeOf(content: string): string | null {
  const trimmed = content.trim();
  if (!trimmed.startsWith(INVITE_MESSAGE_PREFIX)) return null;
  const code = trimmed.slice(INVITE_MESSAGE_PREFIX.length).trim();
  return code === "" ? null : code;
}

/** One-line preview of a message: invite cards get a fixed label. */
export function messagePreviewText(content: string): string {
  if (inviteCodeOf(content) !== null) return "Sunucu daveti";
  return content.replace(/\s+/g, " ").trim().slice(0, 72);
}

export function isInviteExpired(invite: Pick<InvitePreview, "expiresAt">, now = Date.now()): boolean {
  const at = parseTime(invite.expiresAt);
  return at !== null && at <= now;
}

export function isInviteUsedUp(invite: Pick<InvitePreview, "maxUses" | "useCount">): boolean {
  return invite.maxUses !== null && invite.useCount >= invite.maxUses;
}

/** Sort key of the conversation list: the last message time, else the update time. */
export function conversationSortTime(summary: ConversationSummary): number {
  return parseTime(summary.lastMessageAt) ?? parseTime(summary.updatedAt) ?? 0;
}

const texts = (raw: unknown): string[] => (Array.isArray(raw) ? raw.filter((v): v is string => typeof v === "string") : []);

function readSections(raw: Record<string, unknown>): LegalSection[] {
  if (Array.isArray(raw.sections)) {
    return raw.sections.filter(isObject).map((s) => ({ title: asString(s.title), paragraphs: texts(s.paragraphs), bullets: texts(s.bullets) }));
  }
  // A plain text under whichever key the service uses: blank lines separate its paragraphs.
  const text = [raw.content, raw.body, raw.text, raw.markdown].find((v) => typeof v === "string");
  const paragraphs = typeof text === "string" ? text.split(/\n\s*\n/).map((p) => p.trim()).filter((p) => p !== "") : [];
  return paragraphs.length > 0 ? [{ title: "", paragraphs, bullets: [] }] : [];
}

export function readLegalDocument(raw: unknown): LegalDocument | null {
  if (!isObject(raw) || typeof raw.slug !== "string") return null;
  return {
    slug: raw.slug,
    version: typeof raw.version === "number" ? raw.version : asString(raw.version),
    title: asString(raw.title),
    summary: asString(raw.summary),
    eyebrow: asString(raw.eyebrow),
    updatedAt: asString(raw.updatedAt),
    requiredForRegistration: asBoolean(raw.requiredForRegistration),
    sections: readSections(raw),
  };
}
