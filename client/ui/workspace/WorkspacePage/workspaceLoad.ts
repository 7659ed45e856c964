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
import { readResumeMarker } from "../../../core/voiceLink/resumeMarker";
import { useVoiceStore } from "../../../core/voiceLink/voiceStore";
import { useWorkspaceStore } from "../../../core/workspace/workspaceStore";
import { selectChannel, selectServer } from "../navigation";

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
  if (await resumeVoiceRoom(servers, conversations)) return;
  const first = servers[0];
  if (first) await selectServer(first.id);
}

/**
 * Goes back into the voice room the window was in before a reload, when its
 * conversation or server is still there; true when it did.
 */
export async function resumeVoiceRoom(servers: readonly Server[], conversations: readonly ConversationSummary[]): Promise<boolean> {
  const marker = readResumeMarker();
  if (marker === null) return false;
  if (marker.scope === "conversation") {
    if (!conversations.some((c) => c.id === marker.roomId)) return false;
    useVoiceStore.getState().setActiveScreenShare(null);
    const ws = useWorkspaceStore.getState();
    ws.setActiveWorkspace("friends");
    ws.selectDirectContact(null);
    ws.selectConversation(marker.roomId);
    void voice().joinConversationVoice(marker.roomId);
    return true;
  }
  const serverId = marker.serverId;
  if (serverId === null || !servers.some((s) => s.id === serverId)) return false;
  await selectServer(serverId);
  const channel = (useServerStore.getState().channels[serverId] ?? []).find((c) => c.id === marker.roomId && c.type === "voice");
  if (!channel) return false;
  selectChannel(channel);
  return true;
}
