import { describeApiError } from "../api/describeApiError";
import { conversationApi } from "../api/conversationApi";
import { notificationApi } from "../api/notificationApi";
import type { SendMessageInput } from "../api/messageApi";
import { useNotificationStore } from "../notifications/notificationStore";
import { joinConversation } from "../realtime/hub";
import { toast } from "../toast/toastStore";
import { voice } from "../voiceLink/voiceLink";
import { useConversationStore } from "./conversationStore";
import { idsOf, newestPageWithArrivals } from "../messages/messageLists";

/** Opens a conversation: hub group, notifications read, summary and newest page together. */
export async function openConversation(conversationId: string): Promise<void> {
  const store = useConversationStore.getState();
  store.setActiveConversation(conversationId);
  void joinConversation(conversationId).catch(() => undefined);
  useNotificationStore.getState().markConversationNotificationsAsRead(conversationId);
  void notificationApi.markConversationAsRead(conversationId).catch(() => undefined);
  store.setLoading(conversationId, true);
  try {
    const listedBefore = idsOf(useConversationStore.getState().messages[conversationId]);
    const [summary, page] = await Promise.all([conversationApi.getConversation(conversationId), conversationApi.getMessages(conversationId)]);
    useConversationStore.getState().upsertConversationSummary(summary);
    const list = newestPageWithArrivals(page.messages, listedBefore, useConversationStore.getState().messages[conversationId] ?? []);
    useConversationStore.getState().setMessages(conversationId, list, page.hasMore, page.oldestId);
    void voice().refreshConversationVoiceParticipants(conversationId).catch(() => undefined);
  } catch (error) {
    toast.error(describeApiError(error, "social.conversationCenter.historyLoadFailed"));
  } finally {
    useConversationStore.getState().setLoading(conversationId, false);
  }
}

export async function loadOlderConversationMessages(conversationId: string): Promise<void> {
  const s = useConversationStore.getState();
  const before = s.oldestId[conversationId];
  if (!s.hasMore[conversationId] || !before || s.loading[conversationId]) return;
  s.setLoading(conversationId, true);
  try {
    const page = await conversationApi.getMessages(conversationId, before);
    useConversationStore.getState().prependMessages(conversationId, page.messages, page.hasMore, page.oldestId);
  } catch (error) {
    toast.error(describeApiError(error, "social.conversationCenter.olderMessagesLoadFailed"));
  } finally {
    useConversationStore.getState().setLoading(conversationId, false);
  }
}

/** Conversation messages enter the list from the answer; the hub's copy is then a duplicate. */
export async function sendConversationMessage(
  conversationId: string,
  input: Pick<SendMessageInput, "content" | "linkPreview" | "suppressLinkPreview">,
): Promise<void> {
  const message = await conversationApi.sendMessage(conversationId, input);
  useConversationStore.getState().appendMessage({ ...message, conversationId: message.conversationId ?? conversationId });
}

/** Loading all conversations at start; a failure leaves the list as it was. */
export async function loadConversations(): Promise<boolean> {
  try {
    useConversationStore.getState().setConversationSummaries(await conversationApi.getAll());
    return true;
  } catch {
    return false;
  }
}

