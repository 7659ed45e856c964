import { memberColor, shownName } from "../../core/admin/hierarchy";
import type { Role, ServerMember } from "../../core/records/types";

/** A mention as the editor shows it: "@" + label at [start, end) of the display text. */
export interface MentionRange {
  id: string;
  type: "user" | "role";
  label: string;
  start: number;
  end: number;
}

/** What the mention editor edits: the text the user sees and where its mentions are. */
export interface EditorValue {
  text: string;
  ranges: readonly MentionRange[];
}

export const EMPTY_VALUE: EditorValue = { text: "", ranges: [] };

export function plainValue(text: string): EditorValue {
  return { text, ranges: [] };
}

/**
 * The "@query" being typed before the caret, if any: "@" at the start or after
 * a blank or an opening bracket, followed by anything but blanks and "@".
 */
export function mentionQuery(text: string, caret: number): { start: number; query: string } | null {
  const match = /(^|[\s([{])@([^\s@]*)$/.exec(text.slice(0, caret));
  if (!match) return null;
  return { start: match.index + match[1]!.length, query: match[2]! };
}

/** The content the service stores: every valid range replaced by its token, in order of start. */
export function encodeMentions(value: EditorValue): string {
  const sorted = [...value.ranges].sort((a, b) => a.start - b.start);
  let out = "";
  let at = 0;
  for (const r of sorted) {
    // Overlapping or out-of-range entries cannot be trusted: their text stays as typed.
    if (r.start < at || r.end > value.text.length || r.end <= r.start) continue;
    out += value.text.slice(at, r.start) + (r.type === "user" ? `<@${r.id}>` : `<@&${r.id}>`);
    at = r.end;
  }
  return out + value.text.slice(at);
}

const TOKEN = /<@(&?)([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})>/g;

/** Stored content back into editable text: tokens become "@" + label with their ranges. */
export function decodeMentions(
  content: string,
  members: readonly Pick<ServerMember, "userId" | "nickname" | "displayName">[],
  roles: readonly Pick<Role, "id" | "name">[],
  unknown: { user: string; role: string } = { user: "mention", role: "role" },
): EditorValue {
  let text = "";
  const ranges: MentionRange[] = [];
  let at = 0;
  for (const match of content.matchAll(TOKEN)) {
    text += content.slice(at, match.index);
    const id = match[2]!;
    const isRole = match[1] === "&";
    const member = isRole ? undefined : members.find((m) => m.userId === id);
    const role = isRole ? roles.find((r) => r.id === id) : undefined;
    const label = isRole ? (role?.name ?? unknown.role) : member ? shownName(member) : unknown.user;
    const start = text.length;
    text += `@${label}`;
    ranges.push({ id, type: isRole ? "role" : "user", label, start, end: text.length });
    at = match.index + match[0].length;
  }
  return { text: text + content.slice(at), ranges };
}

/**
 * Ranges after an edit from `before` to `after`: the changed region is what
 * lies between the common prefix and suffix. Ranges wholly before it stay,
 * ranges after it shift, and a range the edit touches becomes plain text.
 */
export function shiftRanges(before: string, after: string, ranges: readonly MentionRange[]): MentionRange[] {
  if (before === after) return [...ranges];
  let prefix = 0;
  const max = Math.min(before.length, after.length);
  while (prefix < max && before[prefix] === after[prefix]) prefix += 1;
  let suffix = 0;
  while (suffix < max - prefix && before[before.length - 1 - suffix] === after[after.length - 1 - suffix]) suffix += 1;
  const changedEnd = before.length - suffix;
  const delta = after.length - before.length;
  const out: MentionRange[] = [];
  for (const r of ranges) {
    if (r.end <= prefix) out.push(r);
    else if (r.start >= changedEnd) out.push({ ...r, start: r.start + delta, end: r.end + delta });
  }
  return out;
}

/** Replaces "@query" at `start` with "@label " and records the range; the caret goes after the blank. */
export function insertMention(
  value: EditorValue,
  start: number,
  caret: number,
  item: { id: string; type: "user" | "role"; label: string },
): { value: EditorValue; caret: number } {
  const mention = `@${item.label}`;
  const text = value.text.slice(0, start) + mention + " " + value.text.slice(caret);
  const kept = shiftRanges(value.text, text, value.ranges);
  const range: MentionRange = { ...item, start, end: start + mention.length };
  return { value: { text, ranges: [...kept, range].sort((a, b) => a.start - b.start) }, caret: start + mention.length + 1 };
}

/** Inserts plain text (an emoji) at the caret, keeping mention ranges in step. */
export function insertText(value: EditorValue, caret: number, piece: string): { value: EditorValue; caret: number } {
  const at = Math.max(0, Math.min(caret, value.text.length));
  const text = value.text.slice(0, at) + piece + value.text.slice(at);
  return { value: { text, ranges: shiftRanges(value.text, text, value.ranges) }, caret: at + piece.length };
}

export interface UserSuggestion {
  kind: "user";
  id: string;
  label: string;
  username: string;
  avatarUrl: string | null;
  status: ServerMember["status"];
  color: string | null;
}

export interface RoleSuggestion {
  kind: "role";
  id: string;
  label: string;
  color: string | null;
}

export type MentionSuggestion = UserSuggestion | RoleSuggestion;

export interface SuggestionSections {
  users: UserSuggestion[];
  roles: RoleSuggestion[];
}

/**
 * Who "@query" may mean: members (not me, not those who turned mentions off)
 * by nickname, display name or username prefix, only once a letter is typed;
 * mentionable roles by name prefix, all of them for a bare "@".
 */
export function mentionSuggestions(
  query: string,
  members: readonly ServerMember[],
  roles: readonly Role[],
  meId: string | null,
  locale: string,
  compare: (a: string, b: string) => number,
): SuggestionSections {
  const q = query.toLocaleLowerCase(locale);
  const starts = (s: string | null | undefined) => (s ?? "").toLocaleLowerCase(locale).startsWith(q);
  const users: UserSuggestion[] =
    q === ""
      ? []
      : members
          .filter((m) => m.userId !== meId && m.mentionsEnabled !== false)
          .filter((m) => starts(m.nickname) || starts(m.displayName) || starts(m.username))
          .map((m) => ({
            kind: "user" as const,
            id: m.userId,
            label: shownName(m),
            username: m.username,
            avatarUrl: m.avatarUrl,
            status: m.status,
            color: memberColor(m, roles),
          }))
          .sort((a, b) => compare(a.label, b.label))
          .slice(0, 8);
  const roleItems: RoleSuggestion[] = roles
    .filter((r) => r.mentionable && !r.isSystemDefault && (q === "" || starts(r.name)))
    .sort((a, b) => b.position - a.position || compare(a.name, b.name))
    .slice(0, q === "" ? 8 : 5)
    .map((r) => ({ kind: "role" as const, id: r.id, label: r.name, color: r.colorHex }));
  return { users, roles: roleItems };
}
