import { groupMembers, type MemberGroup } from "../../../core/admin/hierarchy";
import type { Presence, Role, ServerMember } from "../../../core/records/types";

/** Rows drawn when a server's list first shows, and how many more each step adds. */
export const FIRST_DRAW = 120;
export const DRAW_STEP = 80;
/** The panel counts as unfilled while its content is at most this much taller than what shows. */
export const FILL_SLACK_PX = 48;
/** Scrolling this close to the end draws or fetches the next step. */
export const NEAR_END_PX = 240;

export type ListRow =
  | { kind: "title"; key: string; title: string; isRole: boolean; count: number | null }
  | { kind: "member"; key: string; member: ServerMember };

/** The user's own entry shows the presence others see of them, not what the service last reported. */
export function withOwnPresence(members: readonly ServerMember[], meId: string | null, own: Presence): readonly ServerMember[] {
  if (meId === null) return members;
  const at = members.findIndex((m) => m.userId === meId);
  if (at < 0 || members[at]!.status === own) return members;
  const copy = [...members];
  copy[at] = { ...copy[at]!, status: own };
  return copy;
}

/**
 * The grouped list cut after `drawn` members. Group sizes are only shown once
 * the whole directory is loaded, since a partial count would mislead.
 */
export function listRows(groups: readonly MemberGroup[], drawn: number, complete: boolean): ListRow[] {
  const rows: ListRow[] = [];
  let left = drawn;
  for (const group of groups) {
    if (left <= 0) break;
    const isRole = group.key.startsWith("role:");
    rows.push({ kind: "title", key: `title:${group.key}`, title: group.title, isRole, count: complete ? group.members.length : null });
    for (const member of group.members.slice(0, left)) rows.push({ kind: "member", key: member.userId, member });
    left -= group.members.length;
  }
  return rows;
}

export function memberRows(members: readonly ServerMember[], roles: readonly Role[], drawn: number, complete: boolean): ListRow[] {
  return listRows(groupMembers(members, roles), drawn, complete);
}

export interface DirectoryView {
  drawn: number;
  loaded: number;
  hasNextPage: boolean;
  loading: boolean;
}

/** What the next step does: draw more of what is loaded, fetch another page, or nothing. */
export function nextStep(v: DirectoryView): { kind: "draw"; drawn: number } | { kind: "fetch" } | { kind: "none" } {
  if (v.drawn < v.loaded) return { kind: "draw", drawn: Math.min(v.loaded, v.drawn + DRAW_STEP) };
  if (v.hasNextPage && !v.loading) return { kind: "fetch" };
  return { kind: "none" };
}

/** The button at the end of the list: the message key it shows, or none. */
export function footerLabel(v: DirectoryView): string | null {
  if (v.drawn < v.loaded) return "members.loadMore.render";
  if (v.loading) return "common.loading";
  if (v.hasNextPage) return "members.loadMore.fetch";
  return null;
}

/** Whether the panel should take the next step on its own. */
export function wantsMore(scrollHeight: number, clientHeight: number, scrollTop: number): boolean {
  return scrollHeight <= clientHeight + FILL_SLACK_PX || scrollHeight - scrollTop - clientHeight <= NEAR_END_PX;
}
