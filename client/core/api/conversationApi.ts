import { readVoiceJoinTicket, readVoiceParticipants, asArray } from "../records/read";
import type { ConversationSummary, Message } from "../records/types";
import { api, seg } from "./http";
import { sendBody, type SendMessageInput } from "./messageApi";
import { reactionCalls } from "./reactions";
import { MESSAGE_PAGE_SIZE, readMessagePage } from "./pages";

const cv = (id: string) => `/conversations/${seg(id)}`;
const cm = (id: string, messageId: string) => `${cv(id)}/messages/${seg(messageId)}`;

function withName(body: Record<string, unknown>, name?: string | null): Record<string, unknown> {
  const trimmed = name?.trim();
  return trimmed ? { ...body, name: trimmed } : body;
}

export const conversationApi = {
  getAll: async () => asArray(await api.get("/conversations")) as ConversationSummary[],
  getConversation: (id: string) => api.get<ConversationSummary>(cv(id)),
  createDirectConversation: (userId: string) => api.post<ConversationSummary>(`/conversations/direct/${seg(userId)}`),
  createGroupConversation: (memberUserIds: string[], name?: string | null) =>
    api.post<ConversationSummary>("/conversations/group", withName({ memberUserIds }, name)),
  addMembers: (id: string, userIds: string[], name?: string | null) =>
    api.post<ConversationSummary>(`${cv(id)}/members`, withName({ userIds }, name)),
  updateConversation: (id: string, name: string) => api.patch<ConversationSummary>(cv(id), { name }),
  getMessages: async (id: string, before?: string | null) =>
    readMessagePage(await api.get(`${cv(id)}/messages`, { params: { before, limit: MESSAGE_PAGE_SIZE } })),
  sendMessage: (id: string, input: Pick<SendMessageInput, "content" | "linkPreview" | "suppressLinkPreview">) => {
    const { content, linkPreview, suppressLinkPreview } = sendBody(input);
    return api.post<Message>(`${cv(id)}/messages`, {
      content,
      ...(linkPreview ? { linkPreview } : {}),
      ...(suppressLinkPreview ? { suppressLinkPreview } : {}),
    });
  },
  reportMessage: (id: string, messageId: string, reason?: string) =>
    api.post<void>(`${cm(id, messageId)}/report`, reason ? { reason } : {}),
  ...reactionCalls(cm),
  joinVoice: async (id: string) => readVoiceJoinTicket(await api.post(`${cv(id)}/voice/join`), "conversation"),
  leaveVoice: (id: string) => api.post<void>(`${cv(id)}/voice/leave`),
  getVoiceParticipants: async (id: string) => readVoiceParticipants(await api.get(`${cv(id)}/voice/participants`)),
  pingVoice: (id: string) => api.post<void>(`${cv(id)}/voice/ping`),
};
