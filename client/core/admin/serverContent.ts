import { t } from "../../ui/i18n";
import { describeApiError } from "../api/describeApiError";
import { uploadFile } from "../api/attachments";
import { serverApi } from "../api/serverApi";
import type { CustomEmoji, Invite, ReactionRoleBinding, Server } from "../records/types";
import { reloadConversationSummary } from "../realtime/reloads";
import { useServerStore } from "../servers/serverStore";
import { toast } from "../toast/toastStore";

/* Invites */

export async function createInvite(serverId: string, kind: "24h" | "unlimited"): Promise<Invite | null> {
  try {
    const invite = await serverApi.createInvite(serverId, kind);
    toast.success(t(kind === "24h" ? "serverSettings.invites.create24hSuccess" : "serverSettings.invites.createUnlimitedSuccess"));
    return invite;
  } catch (error) {
    toast.error(describeApiError(error, "serverSettings.inviteCreateFailed"));
    return null;
  }
}

/** The toasts of a direct invite; the member list words them as the workspace does. */
export interface InviteWording {
  alreadyMember: string;
  sent: string;
}
const MODERATION_WORDING: InviteWording = { alreadyMember: "moderation.toast.inviteAlreadyMember", sent: "moderation.toast.inviteSent" };

export type DirectInviteOutcome = { kind: "sent"; conversationId: string | null } | { kind: "alreadyMember" } | { kind: "failed" };

/**
 * Sends a person an invite by direct message, unless they are already in the
 * server's member list (loaded first when we do not have it). `names` fills
 * the toasts: `name` (also given as `member`) and `server`.
 */
export async function sendDirectInvite(
  serverId: string,
  userId: string,
  names: { name: string; server: string },
  wording: InviteWording = MODERATION_WORDING,
): Promise<DirectInviteOutcome> {
  const values = { ...names, member: names.name };
  try {
    let members = useServerStore.getState().members[serverId];
    if (!members) {
      members = await serverApi.getMembers(serverId);
      useServerStore.getState().setMembers(serverId, members);
    }
    if (members.some((m) => m.userId === userId)) {
      toast.info(t(wording.alreadyMember, values));
      return { kind: "alreadyMember" };
    }
    const answer = await serverApi.sendDirectInvite(serverId, userId);
    const conversationId = answer?.conversationId ?? null;
    if (conversationId) await reloadConversationSummary(conversationId);
    toast.success(t(wording.sent, values));
    return { kind: "sent", conversationId };
  } catch (error) {
    toast.error(describeApiError(error, "social.serverInviteSendFailed"));
    return { kind: "failed" };
  }
}

/** The vanity code as sent: trimmed and lower-cased; empty clears it. */
export function normalizeVanityCode(input: string): string | null {
  const code = input.trim().toLowerCase();
  return code === "" ? null : code;
}

/* Custom emoji */

export const EMOJI_NAME_MAX = 32;
export const EMOJI_FILE_TYPES = ["image/png", "image/gif", "image/webp"] as const;

export function isAnimatedEmojiFile(file: Pick<File, "name" | "type">): boolean {
  return file.type === "image/gif" || file.name.toLowerCase().endsWith(".gif");
}

/** Own emoji are editable; external ones are listed for reference only. */
export function splitEmojis(list: readonly CustomEmoji[]): { own: CustomEmoji[]; external: CustomEmoji[] } {
  return { own: list.filter((e) => !e.isExternal), external: list.filter((e) => e.isExternal) };
}

export async function createEmoji(serverId: string, file: File | null, name: string): Promise<CustomEmoji | { error: string }> {
  if (!file) return { error: "serverSettings.emojis.fileRequired" };
  const trimmed = name.trim().slice(0, EMOJI_NAME_MAX);
  if (trimmed === "") return { error: "serverSettings.emojis.nameRequired" };
  try {
    const { objectKey } = await uploadFile((info) => serverApi.createEmojiUploadSession(serverId, info), file);
    return await serverApi.createEmoji(serverId, { name: trimmed, objectKey, isAnimated: isAnimatedEmojiFile(file) });
  } catch (error) {
    return { error: describeApiError(error, "serverSettings.emojiCreateFailed") };
  }
}

export function renameEmojiError(name: string): string | null {
  return name.trim() === "" ? "serverSettings.emojis.nameEmpty" : null;
}

/* Reaction roles */

/** Plain text becomes a unicode key; an already prefixed key stays as it is. */
export function normalizeEmojiKey(input: string): string {
  const trimmed = input.trim();
  if (trimmed === "") return "";
  return trimmed.startsWith("unicode:") || trimmed.startsWith("custom:") ? trimmed : `unicode:${trimmed}`;
}

export function reactionRoleBody(input: { channelId: string; messageId: string; emoji: string; roleId: string }): Omit<ReactionRoleBinding, "id"> | null {
  const body = { channelId: input.channelId, messageId: input.messageId.trim(), emojiKey: normalizeEmojiKey(input.emoji), roleId: input.roleId };
  return Object.values(body).every((v) => v !== "") ? body : null;
}

/** How a binding's emoji shows in the list. */
export function bindingEmojiLabel(emojiKey: string): string {
  return emojiKey.startsWith("unicode:") ? emojiKey.slice("unicode:".length) : t("reactionRoles.customEmojiLabel");
}

/* Audit list */

const ACTION_KEYS: Record<string, string> = {
  timeout: "serverSettings.moderation.action.timeout",
  timeout_cleared: "serverSettings.moderation.action.timeoutCleared",
  ban: "serverSettings.moderation.action.ban",
  ban_lifted: "serverSettings.moderation.action.banLifted",
  kick: "serverSettings.moderation.action.kick",
  mute: "serverSettings.moderation.action.mute",
};

/** Known actions get their label; anything else is shown as it came. */
export function auditActionLabel(actionType: string): string {
  return Object.hasOwn(ACTION_KEYS, actionType) ? t(ACTION_KEYS[actionType]!) : actionType;
}

/* Creating, joining and the own membership */

export async function createServer(name: string): Promise<Server | { error: string }> {
  const trimmed = name.trim();
  if (trimmed === "" || trimmed.length > 100) return { error: "createServer.error.generic" };
  try {
    const server = await serverApi.create(trimmed);
    useServerStore.getState().addServer(server);
    return server;
  } catch (error) {
    return { error: describeApiError(error, "createServer.error.generic") };
  }
}

/** Optimistic mention preference: flipped at once, then set from the answer or put back. */
export async function toggleOwnMentions(serverId: string, userId: string): Promise<void> {
  const me = useServerStore.getState().members[serverId]?.find((m) => m.userId === userId);
  if (!me) return;
  const old = me.mentionsEnabled;
  useServerStore.getState().updateMemberMentionsEnabled(serverId, userId, !old);
  try {
    const answer = await serverApi.updateOwnMentionPreference(serverId, !old);
    if (typeof answer?.mentionsEnabled === "boolean") {
      useServerStore.getState().updateMemberMentionsEnabled(serverId, userId, answer.mentionsEnabled);
    }
  } catch {
    useServerStore.getState().updateMemberMentionsEnabled(serverId, userId, old);
    toast.error(t("settings.toast.serverMentionsFailed"));
  }
}

export async function saveNickname(serverId: string, nickname: string): Promise<boolean> {
  try {
    const member = await serverApi.setMyNickname(serverId, nickname);
    useServerStore.getState().replaceMember(serverId, member);
    toast.success(t("settings.profile.nicknameSaved"));
    return true;
  } catch (error) {
    toast.error(describeApiError(error, "settings.profile.nicknameFailed"));
    return false;
  }
}
