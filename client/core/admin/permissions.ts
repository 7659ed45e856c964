import type { Channel, PermissionOverride, Role, Server, ServerMember } from "../records/types";

/** Every permission name, in the role editor's order. */
export const PERMISSIONS = [
  "Administrator",
  "ManageServerSettings",
  "CreateInvites",
  "ManageInvites",
  "CreateChannels",
  "EditChannels",
  "DeleteChannels",
  "ManageChannelOrder",
  "ManageRoles",
  "KickMembers",
  "MuteMembers",
  "MoveMembers",
  "ManageMessages",
  "AddReactions",
  "ManageReactions",
  "ManageCustomEmoji",
  "UseExternalEmoji",
  "BanMembers",
  "TimeoutMembers",
  "ViewChannel",
  "SendMessages",
  "ReadMessageHistory",
  "Connect",
  "Speak",
  "Stream",
] as const;

export type Permission = (typeof PERMISSIONS)[number];

/** The override editors' groups, in order; Administrator is never overridden. */
export const OVERRIDE_GROUPS: readonly { group: string; permissions: readonly Permission[] }[] = [
  { group: "server", permissions: ["ManageServerSettings", "CreateChannels", "EditChannels", "DeleteChannels", "ManageChannelOrder", "ManageRoles"] },
  { group: "invites", permissions: ["CreateInvites", "ManageInvites"] },
  { group: "moderation", permissions: ["KickMembers", "MuteMembers", "BanMembers", "TimeoutMembers", "ManageMessages", "MoveMembers"] },
  { group: "reactions", permissions: ["AddReactions", "ManageReactions", "ManageCustomEmoji", "UseExternalEmoji"] },
  { group: "channel", permissions: ["ViewChannel", "SendMessages", "ReadMessageHistory", "Connect", "Speak", "Stream"] },
];

export const ROLE_COLOR_PRESETS = ["#E67E22", "#E74C3C", "#1ABC9C", "#2ECC71", "#3498DB", "#9B59B6", "#95A5A6"] as const;

/** Message keys of a permission's label and description. */
export function permissionTextKeys(permission: Permission): { label: string; description: string } {
  const base = `serverPermissions.${permission[0]!.toLowerCase()}${permission.slice(1)}`;
  return { label: `${base}.label`, description: `${base}.description` };
}

const grants = (set: readonly string[] | null | undefined, p: string) => !!set && (set.includes("Administrator") || set.includes(p));

export function serverPermission(server: Server | null | undefined, userId: string | null | undefined, p: Permission): boolean {
  if (!server) return false;
  if (userId && server.ownerId === userId) return true;
  return grants(server.currentUserPermissions, p);
}

export function channelPermission(server: Server | null | undefined, channel: Channel, userId: string | null | undefined, p: Permission): boolean {
  if (server && userId && server.ownerId === userId) return true;
  return grants(channel.effectivePermissions, p);
}

export function canManageMessages(server: Server | null | undefined, channel: Channel | null | undefined, userId?: string | null): boolean {
  if (server && userId && server.ownerId === userId) return true;
  return grants(server?.currentUserPermissions, "ManageMessages") || (!!channel?.currentUserPermissions && grants(channel.currentUserPermissions, "ManageMessages"));
}

export const canReact = (server: Server | null | undefined, channel: Channel, userId: string | null | undefined) =>
  channelPermission(server, channel, userId, "AddReactions");
export const canManageReactions = (server: Server | null | undefined, channel: Channel, userId: string | null | undefined) =>
  channelPermission(server, channel, userId, "ManageReactions");

export function canForwardInto(target: Channel, sourceChannelId: string): boolean {
  if (target.type !== "text" || target.id === sourceChannelId) return false;
  const set = target.effectivePermissions;
  return set.includes("Administrator") || (set.includes("ViewChannel") && set.includes("SendMessages"));
}

export function listedInQuickSwitcher(channel: Channel): boolean {
  return channel.effectivePermissions.includes("ViewChannel") || channel.effectivePermissions.includes("Administrator");
}

/** One layer of overrides applied to a permission set: everyone, then the member's roles, then the member. */
function applyOverrides(base: Set<string>, rules: readonly PermissionOverride[], roleIds: ReadonlySet<string>, userId: string): void {
  const apply = (allow: Iterable<string>, deny: Iterable<string>) => {
    for (const p of deny) base.delete(p);
    for (const p of allow) base.add(p);
  };
  for (const r of rules) if (r.targetType === "Everyone") apply(r.allowPermissions, r.denyPermissions);
  const roleRules = rules.filter((r) => r.targetType === "Role" && r.targetRoleId !== null && roleIds.has(r.targetRoleId));
  // Among roles an allow wins over a deny, like the union of the member's roles.
  const roleDeny = new Set(roleRules.flatMap((r) => r.denyPermissions));
  const roleAllow = new Set(roleRules.flatMap((r) => r.allowPermissions));
  apply(roleAllow, roleDeny);
  for (const r of rules) if (r.targetType === "Member" && r.targetUserId === userId) apply(r.allowPermissions, r.denyPermissions);
}

export interface EffectiveInput {
  server: Pick<Server, "ownerId">;
  roles: readonly Role[];
  member: Pick<ServerMember, "userId" | "roleIds">;
  categoryOverrides?: readonly PermissionOverride[];
  channelOverrides?: readonly PermissionOverride[];
}

/**
 * A member's permissions in a channel, mirroring the service: the union of the
 * default role and their roles, then the category's overrides, then the
 * channel's own (the nearer layer wins). Owners and administrators hold all.
 */
export function effectivePermissions(input: EffectiveInput): Set<Permission> {
  const { server, roles, member } = input;
  if (server.ownerId === member.userId) return new Set(PERMISSIONS);
  const held = roles.filter((r) => r.isSystemDefault || member.roleIds.includes(r.id));
  const base = new Set<string>(held.flatMap((r) => r.permissions));
  if (base.has("Administrator")) return new Set(PERMISSIONS);
  const roleIds = new Set(held.map((r) => r.id));
  applyOverrides(base, input.categoryOverrides ?? [], roleIds, member.userId);
  applyOverrides(base, input.channelOverrides ?? [], roleIds, member.userId);
  // As the service rules: no override grants Administrator, and a channel one
  // cannot see grants nothing at all.
  base.delete("Administrator");
  if (!base.has("ViewChannel")) return new Set();
  return new Set(PERMISSIONS.filter((p) => base.has(p)));
}
