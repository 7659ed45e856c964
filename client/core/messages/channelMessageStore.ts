import { create } from "zustand";
import type { Message, Reaction } from "../records/types";
import { changedOr, mapValues, setKey, type IdMap } from "../state/patch";
import { patchAuthor, type AuthorPatch } from "./messageLists";
import { EMPTY_LISTS, messageListOps, type MessageListOps, type MessageListState } from "./messageSlice";

export interface JumpTarget {
  serverId: string;
  channelId: string;
  messageId: string;
  source: "notification" | "reply";
}

export interface ChannelMessageState extends MessageListState, MessageListOps {
  replyTargets: IdMap<Message | null>;
  pendingJumpTarget: JumpTarget | null;
  highlightedMessageId: string | null;
  jumpLoading: boolean;
  setMessageReactions(channelId: string, messageId: string, reactions: Reaction[]): void;
  mergeMessageReactions(channelId: string, messageId: string, reactions: Reaction[]): void;
  updateAuthorProfile(userId: string, patch: AuthorPatch): void;
  setReplyTarget(channelId: string, message: Message): void;
  clearReplyTarget(channelId: string): void;
  queueJumpTarget(target: JumpTarget): void;
  clearPendingJumpTarget(): void;
  setHighlightedMessageId(id: string | null): void;
  setJumpLoading(loading: boolean): void;
  reset(): void;
}

const EMPTY = {
  ...EMPTY_LISTS,
  replyTargets: {},
  pendingJumpTarget: null,
  highlightedMessageId: null,
  jumpLoading: false,
};

function sameTarget(a: JumpTarget | null, b: JumpTarget): boolean {
  return a !== null && a.serverId === b.serverId && a.channelId === b.channelId && a.messageId === b.messageId && a.source === b.source;
}

export const useChannelMessageStore = create<ChannelMessageState>()((set) => {
  const lists = messageListOps<ChannelMessageState>(set, (m) => m.channelId);
  return {
    ...EMPTY,
    ...lists.ops,
    setMessageReactions: lists.setReactions,
    mergeMessageReactions: lists.mergeMessageReactions,
    updateAuthorProfile: (userId, patch) => {
      lists.updateAuthor(userId, patch);
      set((s) => changedOr(s, { replyTargets: mapValues(s.replyTargets, (m) => (m ? patchAuthor(m, userId, patch) : m)) }));
    },
    setReplyTarget: (channelId, message) => set((s) => changedOr(s, { replyTargets: setKey(s.replyTargets, channelId, message) })),
    clearReplyTarget: (channelId) =>
      set((s) => (s.replyTargets[channelId] ? { replyTargets: { ...s.replyTargets, [channelId]: null } } : s)),
    queueJumpTarget: (target) =>
      set((s) => (s.jumpLoading && sameTarget(s.pendingJumpTarget, target) ? s : { pendingJumpTarget: target, jumpLoading: true })),
    clearPendingJumpTarget: () => set((s) => changedOr(s, { pendingJumpTarget: null })),
    setHighlightedMessageId: (highlightedMessageId) => set((s) => changedOr(s, { highlightedMessageId })),
    setJumpLoading: (jumpLoading) => set((s) => changedOr(s, { jumpLoading })),
    reset: () => set({ ...EMPTY }),
  };
});
