/**
 * What the workspace fetches when it appears. Every source degrades to an
 * empty value on failure, so the loading screen always ends.
 */
import { conversationApi } from "../../../core/api/conversationApi";
import { notificationApi, type NotificationCenter } from "../../../core/api/notificationApi";
import { serverApi } from "../../../core/api/serverApi";
import { friendsApi } from "../../../core/api/socialApi";
import { useConversationStore } from "../../../core/conversations/conversationStore";
import { EMPTY_OVERVIEW, useFriendsStore } from "../../../core/friends/friendsStore";
import { useNotificationStore } from "../../../core/notifications/notificationStore";
import type { ConversationSummary, Server } from "../../../core/records/types";
import { startSignalR } from "../../../core/realtime/hub";
import { useServerStore } from "../../../core/servers/serverStore";
import { voice } from "../../../core/voiceLink/voiceLink";
import { selectServer } from "../navigation";

const EMPTY_CENTER: NotificationCenter = { notifications: [], channelTagCounts: {}, unreadCount: 0 };

async function loadOverview() {
  const friends = useFriendsStore.getState();
  friends.setOverviewLoading(true);
  try {
    friends.applyOverview(await friendsApi.getOverview().catch(() => EMPTY_OVERVIEW));
  } finally {
    useFriendsStore.getState().setOverviewLoading(false);
  }
}

export async function loadWorkspace(): Promise<void> {
  const [servers, center, , conversations] = await Promise.all([
    serverApi.getAll().catch((): Server[] => []),
    notificationApi.getCenter().catch(() => EMPTY_CENTER),
    loadOverview(),
    conversationApi.getAll().catch((): ConversationSummary[] => []),
  ]);
  useConversationStore.getState().setConversationSummaries(conversations);
  await Promise.all(conversations.map((c) => voice().refreshConversationVoiceParticipants(c.id).catch(() => undefined)));
  useNotificationStore.getState().applyCenterSnapshot(center.notifications, center.channelTagCounts, center.unreadCount);
  useServerStore.getState().setServers(servers);
  void startSignalR().catch((error: unknown) => console.warn("[signalr] start failed", error));
  // Resuming a voice room belongs to the voice session; without one the first server opens.
  const first = servers[0];
  if (first) await selectServer(first.id);
}
