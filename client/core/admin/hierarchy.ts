import type { Role, Server, ServerMember } from "../records/types";
import { compareText } from "../text/collation";
import { serverPermission, type Permission } from "./permissions";

/** The acting user in one server: who they are, their member entry (if known) and the roles. */
export interface ActorContext {
  server: Server;
  userId: string;
  me: ServerMember | null;
  roles: readonly Role[];
}

/** Highest position among a member's roles other than the default one, else 0. */
export function rank(member: Pick<ServerMember, "roleIds">, roles: readonly Role[]): number {
  let best = 0;
  for (const r of roles) if (!r.isSystemDefault && member.roleIds.includes(r.id)) best = Math.max(best, r.position);
  return best;
}

/** Position descending, ties by name. */
export function sortRoles(roles: readonly Role[]): Role[] {
  return [...roles].sort((a, b) => b.position - a.position || compareText(a.name, b.name));
}

const isOwner = (ctx: ActorContext, userId = ctx.userId) => ctx.server.ownerId === userId;
const myRank = (ctx: ActorContext) => (ctx.me ? rank(ctx.me, ctx.roles) : 0);

export function mayManageRolesAtAll(ctx: ActorContext): boolean {
  if (isOwner(ctx)) return true;
  return serverPermission(ctx.server, ctx.userId, "ManageRoles") && ctx.me !== null && myRank(ctx) > 0;
}

export function mayManageRole(ctx: ActorContext, role: Role): boolean {
  if (isOwner(ctx)) return true;
  if (!serverPermission(ctx.server, ctx.userId, "ManageRoles") || ctx.me === null) return false;
  return role.isSystemDefault ? myRank(ctx) > 0 : role.position < myRank(ctx);
}

export function mayEditMemberRoles(ctx: ActorContext, target: ServerMember): boolean {
  if (isOwner(ctx)) return true;
  if (ctx.me === null || !serverPermission(ctx.server, ctx.userId, "ManageRoles")) return false;
  if (target.userId === ctx.userId) return true;
  if (isOwner(ctx, target.userId)) return false;
  return rank(target, ctx.roles) < myRank(ctx);
}

export type ModerationPermission = Extract<Permission, "KickMembers" | "MuteMembers" | "BanMembers" | "TimeoutMembers" | "MoveMembers">;

/** Kick, server mute, ban, timeout: never oneself or the owner, and only below one's own rank. */
export function mayModerate(ctx: ActorContext, target: Pick<ServerMember, "userId" | "roleIds">, p: ModerationPermission): boolean {
  if (isOwner(ctx)) return target.userId !== ctx.userId;
  if (ctx.me === null || target.userId === ctx.userId || !serverPermission(ctx.server, ctx.userId, p) || isOwner(ctx, target.userId)) {
    return false;
  }
  return rank(target, ctx.roles) < myRank(ctx);
}

export function mayMove(ctx: ActorContext, target: ServerMember): boolean {
  if (target.userId === ctx.userId) return serverPermission(ctx.server, ctx.userId, "MoveMembers");
  return mayModerate(ctx, target, "MoveMembers");
}

export function assignableRoles(ctx: ActorContext): Role[] {
  return sortRoles(ctx.roles).filter((r) => !r.isSystemDefault && mayManageRole(ctx, r));
}

export function shownName(member: Pick<ServerMember, "nickname" | "displayName">): string {
  return member.nickname || member.displayName;
}

/** The member's highest role (role order) matching `pick`, never the default role. */
function highestRole(member: Pick<ServerMember, "roleIds">, roles: readonly Role[], pick: (r: Role) => boolean): Role | null {
  return sortRoles(roles).find((r) => !r.isSystemDefault && member.roleIds.includes(r.id) && pick(r)) ?? null;
}

export function memberColor(member: Pick<ServerMember, "roleIds">, roles: readonly Role[]): string | null {
  return highestRole(member, roles, (r) => !!r.colorHex)?.colorHex ?? null;
}

export function separateRole(member: Pick<ServerMember, "roleIds">, roles: readonly Role[]): Role | null {
  return highestRole(member, roles, (r) => r.displaySeparately);
}

export interface MemberGroup {
  key: string;
  /** The role's name, or the message key of the online and offline groups. */
  title: string;
  members: ServerMember[];
}

/** Member panel groups: separately shown roles first, then online, then offline; empty groups left out. */
export function groupMembers(members: readonly ServerMember[], roles: readonly Role[]): MemberGroup[] {
  const byName = (a: ServerMember, b: ServerMember) => compareText(shownName(a), shownName(b));
  const roleGroups = new Map<string, ServerMember[]>();
  const online: ServerMember[] = [];
  const offline: ServerMember[] = [];
  for (const m of members) {
    if (m.status === "offline") offline.push(m);
    else {
      const role = separateRole(m, roles);
      if (role) roleGroups.set(role.id, [...(roleGroups.get(role.id) ?? []), m]);
      else online.push(m);
    }
  }
  const groups: MemberGroup[] = sortRoles(roles)
    .filter((r) => roleGroups.has(r.id))
    .map((r) => ({ key: `role:${r.id}`, title: r.name, members: roleGroups.get(r.id)!.sort(byName) }));
  if (online.length) groups.push({ key: "online", title: "members.group.online", members: online.sort(byName) });
  if (offline.length) {
    offline.sort((a, b) => rank(b, roles) - rank(a, roles) || byName(a, b));
    groups.push({ key: "offline", title: "members.group.offline", members: offline });
  }
  return groups;
}

export type SettingsSection = "general" | "permissions" | "roles" | "emoji" | "moderation" | "invites";

const SECTION_RULES: readonly [SettingsSection, readonly Permission[]][] = [
  ["general", ["ManageServerSettings"]],
  ["permissions", ["EditChannels", "ManageRoles"]],
  ["roles", ["ManageRoles"]],
  ["emoji", ["ManageCustomEmoji"]],
  ["moderation", ["ManageRoles", "KickMembers", "MuteMembers", "BanMembers", "TimeoutMembers"]],
  ["invites", ["CreateInvites", "ManageInvites"]],
];

export function visibleSettingsSections(server: Server, userId: string): SettingsSection[] {
  return SECTION_RULES.filter(([, any]) => any.some((p) => serverPermission(server, userId, p))).map(([s]) => s);
}

export function defaultSettingsSection(server: Server, userId: string): SettingsSection {
  return visibleSettingsSections(server, userId)[0] ?? "general";
}
