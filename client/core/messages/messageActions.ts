import { t } from "../../ui/i18n";
import { ApiError } from "../api/http";
import { messageApi } from "../api/messageApi";
import { conversationApi } from "../api/conversationApi";
import type { CustomEmojiRef, Message, Reaction } from "../records/types";
import { useConversationStore } from "../conversations/conversationStore";
import { toast } from "../toast/toastStore";
import { useChannelMessageStore } from "./channelMessageStore";
import { computeLocalReactions, type ReactionTarget } from "./messageLists";

/** Where a message lives: a channel or a conversation. */
export type Scope = { kind: "channel"; id: string } | { kind: "conversation"; id: string };

function listOf(scope: Scope): readonly Message[] {
  return scope.kind === "channel"
    ? (useChannelMessageStore.getState().messages[scope.id] ?? [])
    : (useConversationStore.getState().messages[scope.id] ?? []);
}

function setReactions(scope: Scope, messageId: string, reactions: Reaction[]): void {
  if (scope.kind === "channel") useChannelMessageStore.getState().setMessageReactions(scope.id, messageId, reactions);
  else useConversationStore.getState().setConversationMessageReactions(scope.id, messageId, reactions);
}

/**
 * Adds or removes the user's reaction. The answer's list is taken as it is;
 * without one the list is computed from what is shown. Failures go to the caller.
 */
export async function changeReaction(
  scope: Scope,
  messageId: string,
  target: ReactionTarget,
  removal: boolean,
  customEmoji: CustomEmojiRef | null = null,
): Promise<void> {
  const call =
    scope.kind === "channel"
      ? removal
        ? messageApi.removeReaction
        : messageApi.addReaction
      : removal
        ? conversationApi.removeReaction
        : conversationApi.addReaction;
  const answered = await call(scope.id, messageId, target);
  const current = listOf(scope).find((m) => m.id === messageId);
  if (!current) return;
  setReactions(scope, messageId, answered ?? computeLocalReactions(current.reactions, target, removal, customEmoji));
}

export async function clearAllReactions(scope: Scope, messageId: string): Promise<void> {
  if (scope.kind === "channel") await messageApi.clearAllReactions(scope.id, messageId);
  else await conversationApi.clearAllReactions(scope.id, messageId);
  setReactions(scope, messageId, []);
}

/** Sends an edit only when the trimmed text differs; the answer replaces the message. */
export async function editChannelMessage(channelId: string, message: Message, text: string): Promise<boolean> {
  if (text.trim() === message.content) return false;
  const updated = await messageApi.edit(channelId, message.id, text);
  useChannelMessageStore.getState().updateMessage({ ...updated, channelId: updated.channelId ?? channelId });
  return true;
}

export async function deleteChannelMessage(channelId: string, messageId: string): Promise<void> {
  await messageApi.delete(channelId, messageId);
  useChannelMessageStore.getState().deleteMessage(channelId, messageId);
}

/** Pins or unpins; an empty answer updates our own copy. */
export async function setPinned(channelId: string, message: Message, pinned: boolean): Promise<void> {
  const answer = pinned ? await messageApi.pin(channelId, message.id) : await messageApi.unpin(channelId, message.id);
  const next = answer && typeof answer === "object" && "id" in answer ? answer : { ...message, pinnedAt: pinned ? new Date().toISOString() : null };
  useChannelMessageStore.getState().updateMessage({ ...next, channelId: next.channelId ?? channelId });
}

/** A 409 means the message was already reported: an info toast instead of an error. Returns whether it went through. */
export async function reportMessage(scope: Scope, messageId: string, reason?: string): Promise<boolean> {
  try {
    if (scope.kind === "channel") await messageApi.report(scope.id, messageId, reason);
    else await conversationApi.reportMessage(scope.id, messageId, reason);
    return true;
  } catch (error) {
    if (error instanceof ApiError && error.status === 409) {
      toast.info(t("chat.reportAlreadySent"));
      return false;
    }
    throw error;
  }
}
