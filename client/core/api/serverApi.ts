import { asArray, isObject } from "../records/read";
import type {
  Ban,
  Channel,
  ChannelCategory,
  ChannelVoiceState,
  CustomEmoji,
  Invite,
  MemberDirectoryPage,
  ModerationLogEntry,
  PermissionOverride,
  ReactionRoleBinding,
  ReadState,
  Role,
  Server,
  ServerMember,
  SlashCommand,
  UploadSession,
} from "../records/types";
import { readVoiceParticipants } from "../records/read";
import { api, seg } from "./http";

export interface FileInfo {
  fileName: string;
  contentType: string;
  size: number;
}

export interface ChannelInput {
  name: string;
  topic: string | null;
  type: "text" | "voice";
  categoryId: string | null;
}

export interface RoleInput {
  name: string;
  colorHex: string | null;
  permissions: string[];
  displaySeparately: boolean;
  mentionable: boolean;
}

export interface TimeoutInput {
  durationMinutes: number | null;
  untilUtc: string | null;
  reason: string | null;
}

export const MEMBER_DIRECTORY_PAGE_SIZE = 120;

const s = (serverId: string) => `/servers/${seg(serverId)}`;
const list = async <T>(p: Promise<unknown>) => asArray(await p) as T[];

/** Topic: trimmed, at most 120 characters, null when empty. */
function topicOf(topic: string | null): string | null {
  const trimmed = (topic ?? "").trim().slice(0, 120);
  return trimmed === "" ? null : trimmed;
}

export const serverApi = {
  getAll: () => list<Server>(api.get("/servers")),
  getServer: (id: string) => api.get<Server>(s(id)),
  create: (name: string) => api.post<Server>("/servers", { name: name.trim().slice(0, 100) }),
  update: (id: string, name: string) => api.patch<Server>(s(id), { name: name.trim() }),
  setVanityCode: (id: string, code: string | null) => {
    const normalized = (code ?? "").trim().toLowerCase();
    return api.put<Server>(`${s(id)}/vanity`, { code: normalized === "" ? null : normalized });
  },
  setMyNickname: (id: string, nickname: string | null) => {
    const trimmed = (nickname ?? "").trim();
    return api.put<ServerMember>(`${s(id)}/members/me/nickname`, { nickname: trimmed === "" ? null : trimmed });
  },
  createIconUploadSession: (id: string, file: FileInfo) => api.post<UploadSession>(`${s(id)}/icon/upload-session`, file),
  finalizeIconUpload: (id: string, objectKey: string) => api.post<Server>(`${s(id)}/icon/complete`, { objectKey }),
  deleteIcon: (id: string) => api.delete<Server>(`${s(id)}/icon`),
  createBackgroundUploadSession: (id: string, file: FileInfo) =>
    api.post<UploadSession>(`${s(id)}/background/upload-session`, file),
  finalizeBackgroundUpload: (id: string, objectKey: string) => api.post<Server>(`${s(id)}/background/complete`, { objectKey }),
  deleteBackground: (id: string) => api.delete<Server>(`${s(id)}/background`),
  delete: (id: string) => api.delete<void>(s(id)),
  leave: (id: string) => api.delete<void>(`${s(id)}/membership`),

  getChannels: (id: string) => list<Channel>(api.get(`${s(id)}/channels`)),
  getChannelCategories: (id: string) => list<ChannelCategory>(api.get(`${s(id)}/channels/categories`)),
  createChannel: (id: string, input: ChannelInput) =>
    api.post<Channel>(`${s(id)}/channels`, {
      name: input.name.trim(),
      topic: topicOf(input.topic),
      type: input.type,
      categoryId: input.categoryId,
    }),
  updateChannel: (id: string, channel: Pick<Channel, "id" | "type">, input: { name: string; topic: string | null; slowmodeSeconds: number }) =>
    api.patch<Channel>(`${s(id)}/channels/${seg(channel.id)}`, {
      name: input.name.trim(),
      topic: topicOf(input.topic),
      ...(channel.type === "text" ? { slowmodeSeconds: input.slowmodeSeconds } : {}),
    }),
  deleteChannel: (id: string, channelId: string) => api.delete<void>(`${s(id)}/channels/${seg(channelId)}`),
  createCategory: (id: string, name: string) => api.post<ChannelCategory>(`${s(id)}/channels/categories`, { name }),
  updateCategory: (id: string, categoryId: string, name: string) =>
    api.patch<ChannelCategory>(`${s(id)}/channels/categories/${seg(categoryId)}`, { name }),
  deleteCategory: (id: string, categoryId: string) => api.delete<void>(`${s(id)}/channels/categories/${seg(categoryId)}`),
  reorderChannelLayout: (
    id: string,
    layout: { categories: { id: string; position: number }[]; channels: { id: string; categoryId: string | null; position: number }[] },
  ) => api.put<void>(`${s(id)}/channels/layout`, layout),

  getMembers: (id: string) => list<ServerMember>(api.get(`${s(id)}/members`)),
  async getMemberDirectoryPage(id: string, cursor?: string | null, limit = MEMBER_DIRECTORY_PAGE_SIZE): Promise<MemberDirectoryPage> {
    const answer = await api.get<unknown>(`${s(id)}/members/directory`, { params: { limit, cursor } });
    const r = isObject(answer) ? answer : {};
    return {
      members: asArray(r.members) as ServerMember[],
      nextCursor: typeof r.nextCursor === "string" && r.nextCursor !== "" ? r.nextCursor : null,
    };
  },
  getChannelReadStates: (id: string) => list<ReadState>(api.get(`${s(id)}/read-states`)),
  getRoles: (id: string) => list<Role>(api.get(`${s(id)}/roles`)),
  getCommands: (id: string) => list<SlashCommand>(api.get(`${s(id)}/commands`)),

  getEmojis: (id: string) => list<CustomEmoji>(api.get(`${s(id)}/emojis`)),
  createEmojiUploadSession: (id: string, file: FileInfo) => api.post<UploadSession>(`${s(id)}/emojis/upload-session`, file),
  createEmoji: (id: string, input: { name: string; objectKey: string; isAnimated: boolean }) =>
    api.post<CustomEmoji>(`${s(id)}/emojis`, input),
  updateEmoji: (id: string, emojiId: string, name: string) => api.patch<CustomEmoji>(`${s(id)}/emojis/${seg(emojiId)}`, { name }),
  deleteEmoji: (id: string, emojiId: string) => api.delete<void>(`${s(id)}/emojis/${seg(emojiId)}`),

  createRole: (id: string) => api.post<Role>(`${s(id)}/roles`, {}),
  updateRole: (id: string, roleId: string, input: RoleInput) => api.patch<Role>(`${s(id)}/roles/${seg(roleId)}`, input),
  deleteRole: (id: string, roleId: string) => api.delete<void>(`${s(id)}/roles/${seg(roleId)}`),
  reorderRoles: (id: string, roleIds: string[]) => api.put<void>(`${s(id)}/roles/order`, { roleIds }),

  updateMemberRoles: (id: string, userId: string, roleIds: string[]) =>
    api.put<void>(`${s(id)}/members/${seg(userId)}/roles`, { roleIds }),
  updateMemberMute: (id: string, userId: string, isMuted: boolean) =>
    api.put<void>(`${s(id)}/members/${seg(userId)}/mute`, { isMuted }),
  applyMemberTimeout: (id: string, userId: string, input: TimeoutInput) =>
    api.put<void>(`${s(id)}/members/${seg(userId)}/timeout`, input),
  clearMemberTimeout: (id: string, userId: string) => api.delete<void>(`${s(id)}/members/${seg(userId)}/timeout`),
  applyMemberBan: (id: string, userId: string, reason: string | null) =>
    api.put<void>(`${s(id)}/members/${seg(userId)}/ban`, { reason, isActive: true }),
  clearMemberBan: (id: string, userId: string) => api.delete<void>(`${s(id)}/members/${seg(userId)}/ban`),
  moveMemberVoiceChannel: (id: string, userId: string, channelId: string) =>
    api.put<void>(`${s(id)}/members/${seg(userId)}/voice-channel`, { channelId }),
  kickMember: (id: string, userId: string) => api.delete<void>(`${s(id)}/members/${seg(userId)}`),
  getBans: (id: string) => list<Ban>(api.get(`${s(id)}/bans`)),
  getModerationLogs: (id: string) => list<ModerationLogEntry>(api.get(`${s(id)}/moderation/logs`)),

  getChannelPermissions: (id: string, channelId: string) =>
    list<PermissionOverride>(api.get(`${s(id)}/channels/${seg(channelId)}/permissions`)),
  replaceChannelPermissions: (id: string, channelId: string, overrides: PermissionOverride[]) =>
    api.put<void>(`${s(id)}/channels/${seg(channelId)}/permissions`, { overrides }),
  getCategoryPermissions: (id: string, categoryId: string) =>
    list<PermissionOverride>(api.get(`${s(id)}/categories/${seg(categoryId)}/permissions`)),
  replaceCategoryPermissions: (id: string, categoryId: string, overrides: PermissionOverride[]) =>
    api.put<void>(`${s(id)}/categories/${seg(categoryId)}/permissions`, { overrides }),
  updateOwnMentionPreference: (id: string, mentionsEnabled: boolean) =>
    api.put<{ userId: string; mentionsEnabled: boolean }>(`${s(id)}/membership/mentions`, { mentionsEnabled }),

  getReactionRoleBindings: (id: string) => list<ReactionRoleBinding>(api.get(`${s(id)}/reaction-roles`)),
  createReactionRoleBinding: (id: string, input: Omit<ReactionRoleBinding, "id">) =>
    api.post<ReactionRoleBinding>(`${s(id)}/reaction-roles`, input),
  deleteReactionRoleBinding: (id: string, bindingId: string) => api.delete<void>(`${s(id)}/reaction-roles/${seg(bindingId)}`),

  async getVoiceState(id: string): Promise<ChannelVoiceState[]> {
    return asArray(await api.get(`${s(id)}/voice-state`)).flatMap((r) =>
      isObject(r) && typeof r.channelId === "string"
        ? [{ channelId: r.channelId, participants: readVoiceParticipants(r.participants) }]
        : [],
    );
  },

  createInvite: (id: string, kind: "24h" | "unlimited") =>
    api.post<Invite>(
      `${s(id)}/invites`,
      kind === "24h" ? { expiresInHours: 24, isUnlimited: false } : { expiresInHours: null, isUnlimited: true },
    ),
  getInvites: (id: string) => list<Invite>(api.get(`${s(id)}/invites`)),
  deleteInvite: (id: string, inviteId: string) => api.delete<void>(`${s(id)}/invites/${seg(inviteId)}`),
  sendDirectInvite: (id: string, targetUserId: string) =>
    api.post<{ invite: Invite; conversationId: string | null }>(`${s(id)}/invites/direct-messages`, { targetUserId }),
};
