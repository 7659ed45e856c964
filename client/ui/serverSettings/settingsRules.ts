import { serverPermission, type Permission } from "../../core/admin/permissions";
import type { Channel, ChannelCategory, Invite, Server } from "../../core/records/types";
import { compareText } from "../../core/text/collation";

/** Every section of the dialog, in the navigation's order. */
export const SECTIONS = ["general", "permissions", "roles", "reactionRoles", "emojis", "members", "moderation", "bans", "invites"] as const;
export type SettingsSection = (typeof SECTIONS)[number];

const MODERATION: readonly Permission[] = ["ManageRoles", "KickMembers", "MuteMembers", "BanMembers", "TimeoutMembers"];

/** Which permissions open a section: holding any one of them is enough. */
const NEEDS: Record<SettingsSection, readonly Permission[]> = {
  general: ["ManageServerSettings"],
  permissions: ["EditChannels"],
  roles: ["ManageRoles"],
  reactionRoles: ["ManageRoles"],
  emojis: ["ManageCustomEmoji"],
  members: MODERATION,
  moderation: MODERATION,
  bans: MODERATION,
  invites: ["CreateInvites", "ManageInvites"],
};

/** The sections a user may open; owner and administrator hold everything. */
export function settingsSections(server: Server, userId: string | null): SettingsSection[] {
  return SECTIONS.filter((s) => NEEDS[s].some((p) => serverPermission(server, userId, p)));
}

const OPENING_ORDER: readonly SettingsSection[] = ["general", "permissions", "roles", "emojis", "moderation", "invites"];

/** The section shown first: the first of the opening order the user may see, else general. */
export function firstSection(shown: readonly SettingsSection[]): SettingsSection {
  return OPENING_ORDER.find((s) => shown.includes(s)) ?? "general";
}

/** The invites section's access chip. */
export function inviteAccess(canCreate: boolean, canManage: boolean): "createManage" | "createOnly" | "manageOnly" {
  if (canCreate && canManage) return "createManage";
  return canCreate ? "createOnly" : "manageOnly";
}

export type Lifetime =
  | { key: "serverSettings.invites.lifetimeUnlimited" | "serverSettings.invites.lifetimeExpired" }
  | { key: "serverSettings.invites.lifetimeDaysHours" | "serverSettings.invites.lifetimeHoursMinutes" | "serverSettings.invites.lifetimeMinutes"; days: number; hours: number; minutes: number };

/** The remaining lifetime of an invite, counted in whole minutes rounded up. */
export function inviteLifetime(invite: Pick<Invite, "expiresAt">, now = Date.now()): Lifetime {
  if (!invite.expiresAt) return { key: "serverSettings.invites.lifetimeUnlimited" };
  const end = Date.parse(invite.expiresAt);
  if (Number.isNaN(end) || end <= now) return { key: "serverSettings.invites.lifetimeExpired" };
  const m = Math.ceil((end - now) / 60_000);
  const days = Math.floor(m / 1440);
  const hours = Math.floor((m - days * 1440) / 60);
  const minutes = m % 60;
  const key =
    days >= 1
      ? "serverSettings.invites.lifetimeDaysHours"
      : hours >= 1
        ? "serverSettings.invites.lifetimeHoursMinutes"
        : "serverSettings.invites.lifetimeMinutes";
  return { key, days, hours, minutes };
}

/** The permission section's surfaces: categories by position, channels by category, position, then name. */
export function surfaces(categories: readonly ChannelCategory[], channels: readonly Channel[]) {
  return {
    categories: [...categories].sort((a, b) => a.position - b.position || compareText(a.name, b.name)),
    channels: [...channels].sort(
      (a, b) => (a.categoryId ?? "").localeCompare(b.categoryId ?? "") || a.position - b.position || compareText(a.name, b.name),
    ),
  };
}
