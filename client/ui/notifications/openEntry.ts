/**
 * Opening an entry of the notification centre: it is marked read first (best
 * effort at the service), then its conversation, friends list or channel
 * message is brought into view.
 */
import { conversationApi } from "../../core/api/conversationApi";
import { useConversationStore } from "../../core/conversations/conversationStore";
import { useChannelMessageStore } from "../../core/messages/channelMessageStore";
import type { NotificationItem } from "../../core/notifications/mapNotification";
import { markOpened } from "../../core/notifications/notificationActions";
import { firstTextChannelId, useServerStore } from "../../core/servers/serverStore";
import { useWorkspaceStore } from "../../core/workspace/workspaceStore";
import { enterFriendsArea, openFriendsList, selectChannel, selectServer } from "../workspace/navigation";

function openConversation(conversationId: string): void {
  enterFriendsArea();
  const ws = useWorkspaceStore.getState();
  ws.selectConversation(conversationId);
  // The summary is refreshed for the header; the list entry already there is good enough when this fails.
  void conversationApi
    .getConversation(conversationId)
    .then((summary) => useConversationStore.getState().upsertConversationSummary(summary))
    .catch(() => undefined);
}

async function openChannel(item: NotificationItem, serverId: string): Promise<void> {
  // A server the user has left since: nothing to open.
  if (!useServerStore.getState().servers.some((s) => s.id === serverId)) return;
  const inView = useWorkspaceStore.getState().activeWorkspace === "server" && useServerStore.getState().activeServerId === serverId;
  if (!inView) await selectServer(serverId);
  const channels = useServerStore.getState().channels[serverId] ?? [];
  const channel = channels.find((c) => c.id === item.channelId) ?? channels.find((c) => c.id === firstTextChannelId(channels));
  if (!channel) return;
  if (item.messageId && channel.id === item.channelId) {
    useChannelMessageStore.getState().queueJumpTarget({ serverId, channelId: channel.id, messageId: item.messageId, source: "notification" });
  }
  selectChannel(channel);
}

export async function openEntry(item: NotificationItem): Promise<void> {
  markOpened(item);
  if (item.conversationId) return openConversation(item.conversationId);
  if (item.type === "friendRequest" || item.type === "friendAccepted") return openFriendsList();
  if (item.serverId) await openChannel(item, item.serverId);
}
