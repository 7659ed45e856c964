import { assignableRoles, mayEditMemberRoles, mayModerate, type ActorContext } from "../../../core/admin/hierarchy";
import { serverPermission } from "../../../core/admin/permissions";
import { parseTime } from "../../../core/records/read";
import type { Server, ServerMember } from "../../../core/records/types";

export type SocialItem = "roles" | "invite" | "message" | "block";
export type ModerationItem = "timeout" | "serverMute" | "ban" | "kick";

/** The member menu's items in their three blocks; separators go between blocks that are both shown. */
export interface MenuModel {
  social: SocialItem[];
  localAudio: boolean;
  moderation: ModerationItem[];
}

export function isTimedOut(member: Pick<ServerMember, "timedOutUntil">, now = Date.now()): boolean {
  return (parseTime(member.timedOutUntil) ?? 0) > now;
}

/**
 * Servers the user could invite this person to: the user may create invites
 * there and the person is not among its known members. A server whose member
 * list is not cached yet is offered; the invite itself checks again.
 */
export function inviteTargets(
  servers: readonly Server[],
  members: Readonly<Record<string, readonly ServerMember[] | undefined>>,
  meId: string,
  targetId: string,
): Server[] {
  return servers.filter((s) => serverPermission(s, meId, "CreateInvites") && !(members[s.id] ?? []).some((m) => m.userId === targetId));
}

export function menuModel(ctx: ActorContext, target: ServerMember, inviteServerCount: number): MenuModel {
  const self = target.userId === ctx.userId;
  const person = !self && !target.isBot;
  const social: SocialItem[] = [];
  if (mayEditMemberRoles(ctx, target) && assignableRoles(ctx).length > 0) social.push("roles");
  if (person && inviteServerCount > 0) social.push("invite");
  if (person) social.push("message", "block");
  const moderation: ModerationItem[] = [];
  if (mayModerate(ctx, target, "TimeoutMembers")) moderation.push("timeout");
  if (mayModerate(ctx, target, "MuteMembers")) moderation.push("serverMute");
  if (mayModerate(ctx, target, "BanMembers")) moderation.push("ban");
  if (mayModerate(ctx, target, "KickMembers")) moderation.push("kick");
  return { social, localAudio: !self, moderation };
}

export function isEmptyMenu(m: MenuModel): boolean {
  return m.social.length === 0 && !m.localAudio && m.moderation.length === 0;
}
