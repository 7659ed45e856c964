/**
 * What the conversation view does to its conversation: send (creating the
 * direct line first when there is none), add people, rename, and call.
 * Each toasts its own outcome and answers whether it worked.
 */
import { describeApiError } from "../../core/api/describeApiError";
import { conversationApi } from "../../core/api/conversationApi";
import { ApiError } from "../../core/api/http";
import { sendConversationMessage } from "../../core/conversations/conversationActions";
import { useConversationStore } from "../../core/conversations/conversationStore";
import type { ConversationSummary, LinkPreview } from "../../core/records/types";
import { reloadFriendsOverview } from "../../core/realtime/reloads";
import { toast } from "../../core/toast/toastStore";
import { voice } from "../../core/voiceLink/voiceLink";
import { useWorkspaceStore, type DirectContact } from "../../core/workspace/workspaceStore";
import { t } from "../i18n";

export interface SendTarget {
  conversationId: string | null;
  contact: DirectContact | null;
}

/**
 * Sends text to the open conversation. With only a contact chosen, the
 * direct conversation is created, stored and selected first. A refusal with
 * 403 (a block, or direct messages closed) refreshes the social overview,
 * since the relationship has changed under us.
 */
export async function sendToConversation(
  target: SendTarget,
  content: string,
  preview: { linkPreview?: LinkPreview; suppressLinkPreview?: boolean },
): Promise<boolean> {
  try {
    let id = target.conversationId;
    if (id === null) {
      if (!target.contact) return false;
      const created = await conversationApi.createDirectConversation(target.contact.userId);
      useConversationStore.getState().upsertConversationSummary(created);
      useWorkspaceStore.getState().selectConversation(created.id);
      void reloadFriendsOverview().catch(() => undefined);
      id = created.id;
    }
    await sendConversationMessage(id, { content, ...preview });
    return true;
  } catch (error) {
    if (error instanceof ApiError && error.status === 403) void reloadFriendsOverview().catch(() => undefined);
    toast.error(describeApiError(error, "chat.sendFailed"));
    return false;
  }
}

/** Adds friends; a direct conversation becomes a group that keeps its history. */
export async function addPeople(summary: ConversationSummary, userIds: string[], name: string): Promise<boolean> {
  try {
    const updated = await conversationApi.addMembers(summary.id, userIds, name);
    useConversationStore.getState().upsertConversationSummary(updated);
    useWorkspaceStore.getState().selectConversation(updated.id);
    toast.success(t(summary.type === "direct" ? "social.conversationCenter.directUpgradedToGroup" : "social.conversationCenter.membersAdded"));
    return true;
  } catch (error) {
    toast.error(describeApiError(error, "social.addMembersFailed"));
    return false;
  }
}

export async function renameGroup(conversationId: string, name: string): Promise<boolean> {
  try {
    useConversationStore.getState().upsertConversationSummary(await conversationApi.updateConversation(conversationId, name.trim()));
    toast.success(t("social.conversationCenter.groupRenamed"));
    return true;
  } catch (error) {
    toast.error(describeApiError(error, "social.groupRenameFailed"));
    return false;
  }
}

/**
 * Joins the call unless already in it, rings the others and refreshes who is
 * there. The join shows its own failure, and the ring goes out all the same.
 */
export async function ringConversation(summary: ConversationSummary, inCall: boolean): Promise<void> {
  try {
    if (!inCall) await voice().joinConversationVoice(summary.id);
    await conversationApi.pingVoice(summary.id);
    void voice().refreshConversationVoiceParticipants(summary.id).catch(() => undefined);
    toast.success(t(summary.type === "group" ? "social.conversationCenter.groupCallSent" : "social.conversationCenter.directCallSent"));
  } catch (error) {
    toast.error(describeApiError(error, "social.callNotificationFailed"));
  }
}

/** The join shows its own failure; only an error it let through is shown here. */
export async function joinCall(conversationId: string): Promise<void> {
  try {
    await voice().joinConversationVoice(conversationId);
  } catch (error) {
    toast.error(describeApiError(error, "social.voiceJoinFailed"));
  }
}

export async function leaveCall(): Promise<void> {
  try {
    await voice().leaveVoiceChannel();
  } catch (error) {
    toast.error(describeApiError(error, "social.conversationCenter.voiceLeaveFailed"));
  }
}
