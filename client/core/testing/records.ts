import type { Channel, Message, Reaction, Role, ServerMember } from "../records/types";

/** Small record builders for store tests: only what a test names differs. */
export function message(id: string, over: Partial<Message> = {}): Message {
  return {
    id,
    channelId: "c1",
    authorId: "other",
    authorUsername: "other",
    authorDisplayName: "Other",
    authorAvatarUrl: null,
    content: `text ${id}`,
    createdAt: "2026-01-01T10:00:00.000Z",
    editedAt: null,
    pinnedAt: null,
    isDeleted: false,
    replyTo: null,
    forwardedFrom: null,
    attachments: [],
    reactions: [],
    linkPreview: null,
    poll: null,
    ...over,
  };
}

export function member(userId: string, over: Partial<ServerMember> = {}): ServerMember {
  return {
    userId,
    username: userId,
    displayName: userId.toUpperCase(),
    nickname: null,
    avatarUrl: null,
    status: "online",
    roleIds: [],
    isMuted: false,
    isTextMuted: false,
    timedOutUntil: null,
    mentionsEnabled: true,
    joinedAt: "2025-01-01T00:00:00.000Z",
    isBot: false,
    ...over,
  };
}

export function channel(id: string, over: Partial<Channel> = {}): Channel {
  return {
    id,
    serverId: "s1",
    name: id,
    type: "text",
    topic: null,
    categoryId: null,
    position: 0,
    slowmodeSeconds: 0,
    effectivePermissions: [],
    ...over,
  };
}

export function unicode(emoji: string, count: number, mine = false): Reaction {
  return { key: emoji, kind: "unicode", unicodeEmoji: emoji, customEmoji: null, count, reactedByCurrentUser: mine };
}

export function role(id: string, position: number, over: Partial<Role> = {}): Role {
  return {
    id,
    name: id,
    colorHex: null,
    permissions: [],
    position,
    isSystemDefault: false,
    displaySeparately: false,
    mentionable: false,
    ...over,
  };
}
