import { isObject } from "../records/read";
import type { Reaction } from "../records/types";
import type { ReactionTarget } from "../messages/messageLists";
import { api } from "./http";

/** Reactions answer `reactions`; null tells the caller to compute the list itself. */
export function readReactions(answer: unknown): Reaction[] | null {
  return isObject(answer) && Array.isArray(answer.reactions) ? (answer.reactions as Reaction[]) : null;
}

/** The reaction calls of one kind of message, given where its messages live. */
export function reactionCalls(messagePath: (scopeId: string, messageId: string) => string) {
  return {
    clearAllReactions: (scopeId: string, messageId: string) => api.delete<void>(`${messagePath(scopeId, messageId)}/reactions`),
    getReactionDetails: (scopeId: string, messageId: string, target: ReactionTarget) =>
      api.get<unknown>(`${messagePath(scopeId, messageId)}/reactions/details`, { params: { ...target } }),
    addReaction: async (scopeId: string, messageId: string, target: ReactionTarget) =>
      readReactions(await api.put(`${messagePath(scopeId, messageId)}/reactions/me`, target)),
    removeReaction: async (scopeId: string, messageId: string, target: ReactionTarget) =>
      readReactions(await api.delete(`${messagePath(scopeId, messageId)}/reactions/me`, { body: target })),
  };
}
