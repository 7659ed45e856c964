import type { InvitePreview } from "../../core/records/types";

export type InviteStatus = "expired" | "usedUp" | "temporary" | "permanent";

export const INVITE_STATUS_KEYS: Record<InviteStatus, string> = {
  expired: "social.inviteCard.expired",
  usedUp: "social.inviteCard.maxUsesReached",
  temporary: "social.inviteCard.temporary",
  permanent: "social.inviteCard.permanent",
};

/** An expired invite first, then one used up, then whether it has an end at all. */
export function inviteStatus(preview: Pick<InvitePreview, "expiresAt" | "maxUses" | "useCount">, now = Date.now()): InviteStatus {
  const ends = preview.expiresAt ? Date.parse(preview.expiresAt) : NaN;
  if (Number.isFinite(ends) && ends <= now) return "expired";
  if (preview.maxUses !== null && preview.maxUses !== undefined && preview.useCount >= preview.maxUses) return "usedUp";
  return preview.expiresAt ? "temporary" : "permanent";
}

/** The server's initials for a card without an icon: the first letters of its first two words. */
export function serverInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean).slice(0, 2);
  return words.map((w) => w[0]!.toLocaleUpperCase()).join("") || "?";
}
