import { asArray, readVoiceJoinTicket } from "../records/read";
import type { LinkPreview, Message, ReadState, UploadSession, VoiceJoinTicket } from "../records/types";
import type { ReactionTarget } from "../messages/messageLists";
import { api, seg } from "./http";
import { reactionCalls, readReactions } from "./reactions";
import { MESSAGE_PAGE_SIZE, MIN_SEARCH_QUERY, readMessageContext, readMessagePage, readPins, readSearchPage, type SearchPage } from "./pages";
import type { FileInfo } from "./serverApi";

export type NotificationLevel = "Default" | "AllMessages" | "MentionsOnly" | "Nothing";

export interface PollInput {
  question: string;
  options: string[];
  multipleChoice: boolean;
  durationHours: null | 1 | 4 | 8 | 24 | 72 | 168;
}

export interface SendMessageInput {
  content: string;
  replyToMessageId?: string | null;
  attachments?: { objectKey: string; fileName: string }[];
  linkPreview?: LinkPreview | null;
  suppressLinkPreview?: boolean;
  poll?: PollInput;
}

/** The send body: preview fields only when they apply, a poll with empty content. */
export function sendBody(input: SendMessageInput): Record<string, unknown> {
  const body: Record<string, unknown> = {
    content: input.poll ? "" : input.content.trim(),
    replyToMessageId: input.replyToMessageId ?? null,
    attachments: input.attachments ?? [],
  };
  if (input.linkPreview) body.linkPreview = input.linkPreview;
  else if (input.suppressLinkPreview) body.suppressLinkPreview = true;
  if (input.poll) body.poll = input.poll;
  return body;
}

/** A picked GIF travels as its own message whose preview marks it. */
export function gifMessage(url: string, title: string | null): SendMessageInput {
  return {
    content: url,
    attachments: [],
    linkPreview: { url, title, description: null, siteName: "KLIPY", imageUrl: url },
  };
}

export type MuteChoice = "m15" | "h1" | "h8" | "d1" | "forever" | "clear";
const MUTE_MS: Record<Exclude<MuteChoice, "clear">, number> = {
  m15: 15 * 60_000,
  h1: 3_600_000,
  h8: 8 * 3_600_000,
  d1: 24 * 3_600_000,
  forever: 100 * 365 * 24 * 3_600_000,
};

export function muteUntil(choice: MuteChoice, now = Date.now()): string | null {
  return choice === "clear" ? null : new Date(now + MUTE_MS[choice]).toISOString();
}

export const SLOWMODE_CHOICES = [0, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 21600] as const;

const c = (channelId: string) => `/channels/${seg(channelId)}`;
const m = (channelId: string, messageId: string) => `${c(channelId)}/messages/${seg(messageId)}`;

export const messageApi = {
  getMessages: async (channelId: string, before?: string | null) =>
    readMessagePage(await api.get(`${c(channelId)}/messages`, { params: { before, limit: MESSAGE_PAGE_SIZE } })),
  getMessageContext: async (channelId: string, messageId: string) =>
    readMessageContext(await api.get(`${m(channelId, messageId)}/context`, { params: { before: 25, after: 25 } })),
  createAttachmentUploadSession: (channelId: string, file: FileInfo) =>
    api.post<UploadSession>(`${c(channelId)}/messages/attachments/upload-session`, file),
  getAttachmentAccessUrl: (channelId: string, messageId: string, attachmentId: string) =>
    api.get<{ url: string }>(`${m(channelId, messageId)}/attachments/${seg(attachmentId)}/access-url`),
  send: (channelId: string, input: SendMessageInput) => api.post<Message>(`${c(channelId)}/messages`, sendBody(input)),
  castPollVote: (channelId: string, messageId: string, optionId: string) =>
    api.post<Message>(`${m(channelId, messageId)}/poll/votes`, { optionId }),
  forward: (channelId: string, messageId: string, targetChannelIds: string[]) =>
    api.post<unknown>(`${m(channelId, messageId)}/forward`, { targetChannelIds }),
  getRevisions: async (channelId: string, messageId: string) =>
    asArray(await api.get(`${m(channelId, messageId)}/revisions`)) as { id: string; content: string; capturedAt: string }[],
  setNotificationLevel: (channelId: string, level: NotificationLevel) =>
    api.put<unknown>(`${c(channelId)}/notification-preference`, { level }),
  setMute: (channelId: string, choice: MuteChoice) => api.put<unknown>(`${c(channelId)}/mute`, { mutedUntil: muteUntil(choice) }),
  executeCommand: (channelId: string, commandId: string, rawInput: string) =>
    api.post<void>(`${c(channelId)}/interactions/commands`, { commandId, rawInput }),
  edit: (channelId: string, messageId: string, content: string) =>
    api.patch<Message>(m(channelId, messageId), { content: content.trim() }),
  delete: (channelId: string, messageId: string) => api.delete<void>(m(channelId, messageId)),
  report: (channelId: string, messageId: string, reason?: string) =>
    api.post<void>(`${m(channelId, messageId)}/report`, reason ? { reason } : {}),
  ...reactionCalls(m),
  removeUserReaction: async (channelId: string, messageId: string, userId: string, target: ReactionTarget) =>
    readReactions(await api.delete(`${m(channelId, messageId)}/reactions/users/${seg(userId)}`, { body: target })),
  updateReadState: (channelId: string, lastReadMessageId: string) =>
    api.put<ReadState>(`${c(channelId)}/read-state`, { lastReadMessageId }),
  getPins: async (channelId: string) => readPins(await api.get(`${c(channelId)}/pins`)),
  /** An empty answer means the service kept its copy to itself: null. */
  pin: async (channelId: string, messageId: string) => (await api.put<Message | null>(`${m(channelId, messageId)}/pin`)) ?? null,
  unpin: async (channelId: string, messageId: string) => (await api.delete<Message | null>(`${m(channelId, messageId)}/pin`)) ?? null,
  async search(
    channelId: string,
    q: string,
    options: { authorId?: string; beforeMessageId?: string | null; limit?: number } = {},
  ): Promise<SearchPage> {
    if (q.trim().length < MIN_SEARCH_QUERY) return { results: [], cursor: null };
    return readSearchPage(
      await api.get(`${c(channelId)}/messages/search`, {
        params: { q: q.trim(), authorId: options.authorId, beforeMessageId: options.beforeMessageId, limit: options.limit },
      }),
    );
  },
};

/** Channel voice, used by the voice service. */
export const channelVoiceApi = {
  join: async (channelId: string): Promise<VoiceJoinTicket> =>
    readVoiceJoinTicket(await api.post(`${c(channelId)}/voice/join`), "channel"),
  leave: (channelId: string) => api.post<void>(`${c(channelId)}/voice/leave`),
};
