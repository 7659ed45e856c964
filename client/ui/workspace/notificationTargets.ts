/**
 * What a click on a desktop notification opens: the conversation (fetched
 * first), or the server and channel, queueing a jump to the message.
 */
import { conversationApi } from "../../core/api/conversationApi";
import { describeApiError } from "../../core/api/describeApiError";
import { serverApi } from "../../core/api/serverApi";
import { useConversationStore } from "../../core/conversations/conversationStore";
import { useChannelMessageStore } from "../../core/messages/channelMessageStore";
import type { NotificationTargetIds } from "../../core/notifications/desktopRequest";
import { joinServer } from "../../core/realtime/hub";
import { loadServerSnapshot } from "../../core/servers/serverLoader";
import { firstTextChannelId, useServerStore } from "../../core/servers/serverStore";
import { toast } from "../../core/toast/toastStore";
import { useWorkspaceStore } from "../../core/workspace/workspaceStore";
import { enterFriendsArea, leaveWatchedStream, openFriendsList, selectChannel } from "./navigation";

async function openConversationTarget(conversationId: string): Promise<void> {
  enterFriendsArea();
  try {
    const summary = await conversationApi.getConversation(conversationId);
    useConversationStore.getState().upsertConversationSummary(summary);
    useWorkspaceStore.getState().selectConversation(conversationId);
  } catch (error) {
    toast.error(describeApiError(error, "notifications.openConversationFailed"));
  }
}

function dropJump(): void {
  const messages = useChannelMessageStore.getState();
  messages.clearPendingJumpTarget();
  messages.setJumpLoading(false);
}

async function openServerTarget(serverId: string, channelId: string | null, messageId: string | null): Promise<void> {
  leaveWatchedStream();
  useWorkspaceStore.getState().setActiveWorkspace("server");
  if (channelId && messageId) useChannelMessageStore.getState().queueJumpTarget({ serverId, channelId, messageId, source: "notification" });
  try {
    if (!useServerStore.getState().servers.some((s) => s.id === serverId)) useServerStore.getState().setServers(await serverApi.getAll());
    useServerStore.getState().setActiveServer(serverId);
    void joinServer(serverId).catch(() => undefined);
    const channels = await loadServerSnapshot(serverId);
    const channel = channels.find((c) => c.id === channelId) ?? channels.find((c) => c.id === firstTextChannelId(channels));
    if (!channel) return dropJump();
    selectChannel(channel);
  } catch {
    dropJump();
  }
}

export async function openDesktopNotificationTarget(ids: NotificationTargetIds): Promise<void> {
  if (ids.conversationId) return openConversationTarget(ids.conversationId);
  if (ids.friendshipId) return openFriendsList();
  if (ids.serverId) return openServerTarget(ids.serverId, ids.channelId, ids.messageId);
}
