import { create } from "zustand";
import { parseTime } from "../records/read";
import type { ConversationSummary, Message, Reaction } from "../records/types";
import { changedOr, mapValues, mergeDefined, mapList, type IdMap } from "../state/patch";
import { patchAuthor, type AuthorPatch } from "../messages/messageLists";
import { EMPTY_LISTS, messageListOps, type MessageListOps, type MessageListState } from "../messages/messageSlice";

export interface ConversationState extends MessageListState, MessageListOps {
  activeConversationId: string | null;
  summaries: IdMap<ConversationSummary>;
  setActiveConversation(id: string | null): void;
  setConversationSummaries(list: readonly ConversationSummary[]): void;
  upsertConversationSummary(summary: ConversationSummary): void;
  setConversationMessageReactions(conversationId: string, messageId: string, reactions: Reaction[]): void;
  mergeConversationMessageReactions(conversationId: string, messageId: string, reactions: Reaction[]): void;
  updateUserProfile(userId: string, patch: AuthorPatch): void;
  reset(): void;
}

const EMPTY = { ...EMPTY_LISTS, activeConversationId: null, summaries: {} };

function patchSummary(summary: ConversationSummary, userId: string, patch: AuthorPatch): ConversationSummary {
  const members = mapList(summary.members, (m) =>
    m.userId === userId
      ? mergeDefined(m, { displayName: patch.authorDisplayName, avatarUrl: patch.authorAvatarUrl, username: patch.authorUsername })
      : m,
  );
  const lastMessage = summary.lastMessage ? patchAuthor(summary.lastMessage, userId, patch) : null;
  if (members === summary.members && lastMessage === summary.lastMessage) return summary;
  return { ...summary, members: members as ConversationSummary["members"], lastMessage };
}

/** A newer message becomes the summary's last one, so the inbox line and order follow live messages. */
function withLastMessage(summary: ConversationSummary, message: Message): ConversationSummary {
  const at = parseTime(message.createdAt);
  const current = parseTime(summary.lastMessageAt);
  if (at === null || (current !== null && at < current) || summary.lastMessage?.id === message.id) return summary;
  return { ...summary, lastMessage: message, lastMessageAt: message.createdAt };
}

export const useConversationStore = create<ConversationState>()((set) => {
  const lists = messageListOps<ConversationState>(set, (m) => m.conversationId);
  return {
    ...EMPTY,
    ...lists.ops,
    appendMessage: (message) => {
      lists.ops.appendMessage(message);
      const id = message.conversationId;
      if (!id) return;
      set((s) => {
        const summary = s.summaries[id];
        const next = summary ? withLastMessage(summary, message) : summary;
        return next === summary ? s : { summaries: { ...s.summaries, [id]: next! } };
      });
    },
    setActiveConversation: (activeConversationId) => set((s) => changedOr(s, { activeConversationId })),
    setConversationSummaries: (list) => set({ summaries: Object.fromEntries(list.map((c) => [c.id, c])) }),
    upsertConversationSummary: (summary) =>
      set((s) => (s.summaries[summary.id] === summary ? s : { summaries: { ...s.summaries, [summary.id]: summary } })),
    setConversationMessageReactions: lists.setReactions,
    mergeConversationMessageReactions: lists.mergeMessageReactions,
    updateUserProfile: (userId, patch) => {
      lists.updateAuthor(userId, patch);
      set((s) => changedOr(s, { summaries: mapValues(s.summaries, (c) => patchSummary(c, userId, patch)) }));
    },
    reset: () => set({ ...EMPTY }),
  };
});
