import { t } from "../../ui/i18n";
import { describeApiError } from "../api/describeApiError";
import { serverApi, type TimeoutInput } from "../api/serverApi";
import { parseTime } from "../records/read";
import type { Ban, ServerMember } from "../records/types";
import { reloadServer } from "../servers/serverLoader";
import { useServerStore } from "../servers/serverStore";
import { toast } from "../toast/toastStore";
import { shownName } from "./hierarchy";

/** Reloads what moderation may have changed: the server with its members and first directory page. */
export async function reloadMemberData(serverId: string): Promise<void> {
  await reloadServer(serverId).catch(() => undefined);
}

function findMember(serverId: string, userId: string): ServerMember | undefined {
  const s = useServerStore.getState();
  return s.members[serverId]?.find((m) => m.userId === userId) ?? s.memberDirectory[serverId]?.find((m) => m.userId === userId);
}

/**
 * An optimistic member change: shown at once, sent, and on refusal put back,
 * reported and followed by a reload of the member data.
 */
async function optimistic<T>(serverId: string, set: (value: T) => void, old: T, next: T, send: (value: T) => Promise<unknown>, failureKey: string) {
  set(next);
  try {
    await send(next);
    return true;
  } catch (error) {
    set(old);
    toast.error(describeApiError(error, failureKey));
    await reloadMemberData(serverId);
    return false;
  }
}

/** Adds or removes one role of a member. */
export async function toggleMemberRole(serverId: string, userId: string, roleId: string): Promise<boolean> {
  const member = findMember(serverId, userId);
  if (!member) return false;
  const old = member.roleIds;
  const next = old.includes(roleId) ? old.filter((r) => r !== roleId) : [...old, roleId];
  const set = (ids: string[]) => useServerStore.getState().updateMemberRoles(serverId, userId, ids);
  return optimistic(serverId, set, old, next, (ids) => serverApi.updateMemberRoles(serverId, userId, ids), "moderation.memberRolesUpdateFailed");
}

/** Inverts a member's server mute. */
export async function toggleMemberMute(serverId: string, userId: string): Promise<boolean> {
  const member = findMember(serverId, userId);
  if (!member) return false;
  const set = (muted: boolean) => useServerStore.getState().updateMemberMute(serverId, userId, muted);
  return optimistic(serverId, set, member.isMuted, !member.isMuted, (muted) => serverApi.updateMemberMute(serverId, userId, muted), "moderation.memberMuteUpdateFailed");
}

/** Timeout presets in minutes; the dialog opens on one hour. */
export const TIMEOUT_PRESETS = [30, 60, 360, 1440, 4320, 10080] as const;
export const DEFAULT_TIMEOUT_PRESET = 60;

export type TimeoutChoice = { preset: number } | { customLocal: string };

/** The local date-time text that prefills the custom end: now plus an hour, "YYYY-MM-DDTHH:mm". */
export function defaultCustomTimeoutEnd(now = new Date()): string {
  const d = new Date(now.getTime() + 60 * 60_000);
  const p = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
}

/** The request for a timeout, or the message key that refuses it before sending. */
export function timeoutRequest(choice: TimeoutChoice, reason: string, now = Date.now()): TimeoutInput | { error: string } {
  const trimmed = reason.trim();
  const why = trimmed === "" ? null : trimmed;
  if ("preset" in choice) return { durationMinutes: choice.preset, untilUtc: null, reason: why };
  // A local "YYYY-MM-DDTHH:mm" text parses as local time.
  const end = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2})?$/.test(choice.customLocal) ? new Date(choice.customLocal).getTime() : NaN;
  if (Number.isNaN(end) || end <= now) return { error: "moderation.dialog.timeoutInvalid" };
  return { durationMinutes: null, untilUtc: new Date(end).toISOString(), reason: why };
}

/**
 * One moderation request: a success toast naming the member, the mapped error
 * otherwise, and the member data reloaded either way.
 */
async function moderate(serverId: string, member: ServerMember, call: () => Promise<unknown>, successKey: string, failureKey: string) {
  try {
    await call();
    toast.success(t(successKey, { name: shownName(member) }));
    return true;
  } catch (error) {
    toast.error(describeApiError(error, failureKey));
    return false;
  } finally {
    await reloadMemberData(serverId);
  }
}

export function applyTimeout(serverId: string, member: ServerMember, input: TimeoutInput): Promise<boolean> {
  return moderate(
    serverId,
    member,
    async () => {
      await serverApi.applyMemberTimeout(serverId, member.userId, input);
      const until = input.untilUtc ?? new Date(Date.now() + (input.durationMinutes ?? 0) * 60_000).toISOString();
      useServerStore.getState().updateMemberTimeout(serverId, member.userId, until);
    },
    "moderation.toast.timeoutApplied",
    "moderation.timeoutApplyFailed",
  );
}

export async function clearMemberTimeout(serverId: string, userId: string): Promise<boolean> {
  try {
    await serverApi.clearMemberTimeout(serverId, userId);
    useServerStore.getState().updateMemberTimeout(serverId, userId, null);
    return true;
  } catch (error) {
    toast.error(describeApiError(error, "moderation.timeoutLiftFailed"));
    return false;
  }
}

export function banMember(serverId: string, member: ServerMember, reason: string): Promise<boolean> {
  const why = reason.trim() === "" ? null : reason.trim();
  return moderate(serverId, member, () => serverApi.applyMemberBan(serverId, member.userId, why), "moderation.toast.banApplied", "moderation.banApplyFailed");
}

export function kickMember(serverId: string, member: ServerMember): Promise<boolean> {
  return moderate(serverId, member, () => serverApi.kickMember(serverId, member.userId), "moderation.toast.kickSuccess", "moderation.memberKickFailed");
}

/** Dragging a member to another voice channel; the same channel sends nothing. */
export async function moveMember(serverId: string, userId: string, fromChannelId: string, toChannelId: string): Promise<boolean> {
  if (fromChannelId === toChannelId) return false;
  try {
    await serverApi.moveMemberVoiceChannel(serverId, userId, toChannelId);
    return true;
  } catch (error) {
    toast.error(describeApiError(error, "moderation.moveMemberFailed"));
    return false;
  }
}

/** Members under an active timeout, the soonest end first. */
export function timedOutMembers(members: readonly ServerMember[], now = Date.now()): ServerMember[] {
  return members
    .filter((m) => (parseTime(m.timedOutUntil) ?? 0) > now)
    .sort((a, b) => parseTime(a.timedOutUntil)! - parseTime(b.timedOutUntil)!);
}

/** Lifts a ban; the listed entry becomes inactive with the lift time, or null when refused. */
export async function liftBan(serverId: string, ban: Ban): Promise<Ban | null> {
  try {
    await serverApi.clearMemberBan(serverId, ban.userId);
    return { ...ban, isActive: false, liftedAt: new Date().toISOString() };
  } catch (error) {
    toast.error(describeApiError(error, "serverSettings.banLiftFailed"));
    return null;
  }
}
