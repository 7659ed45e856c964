import { serverApi } from "../api/serverApi";
import { notificationApi } from "../api/notificationApi";
import type { Channel, VoiceParticipant } from "../records/types";
import { useNotificationStore } from "../notifications/notificationStore";
import { useReadStateStore } from "../readState/readStateStore";
import { voice } from "../voiceLink/voiceLink";
import { firstTextChannelId, useServerStore } from "./serverStore";

/**
 * Loads one server's whole state in one parallel batch and applies it only
 * when every part arrived, so a failure never leaves a half-updated server.
 */
export async function loadServerSnapshot(serverId: string): Promise<Channel[]> {
  const [server, categories, channels, members, directory, readStates, roles, commands, voiceState] = await Promise.all([
    serverApi.getServer(serverId),
    serverApi.getChannelCategories(serverId),
    serverApi.getChannels(serverId),
    serverApi.getMembers(serverId),
    serverApi.getMemberDirectoryPage(serverId),
    serverApi.getChannelReadStates(serverId),
    serverApi.getRoles(serverId),
    serverApi.getCommands(serverId),
    serverApi.getVoiceState(serverId),
  ]);
  const s = useServerStore.getState();
  s.updateServer(server);
  s.setCategories(serverId, categories);
  s.setChannels(serverId, channels);
  s.setMembers(serverId, members);
  s.setMemberDirectoryPage(serverId, directory);
  s.setRoles(serverId, roles);
  s.setCommands(serverId, commands);
  const textIds = channels.filter((c) => c.type === "text").map((c) => c.id);
  useReadStateStore.getState().setServerSnapshots(textIds, readStates);
  const voiceIds = channels.filter((c) => c.type === "voice").map((c) => c.id);
  const lists: Record<string, VoiceParticipant[]> = {};
  for (const entry of voiceState) if (voiceIds.includes(entry.channelId)) lists[entry.channelId] = entry.participants;
  voice().setChannelParticipantsSnapshot(voiceIds, lists);
  return channels;
}

/** Loads the server again and repairs a selection that no longer exists. */
export async function reloadServer(serverId: string): Promise<void> {
  const channels = await loadServerSnapshot(serverId);
  const fallback = firstTextChannelId(channels);
  const s = useServerStore.getState();
  if (s.activeServerId !== serverId) return;
  const isText = (id: string | null) => channels.some((c) => c.id === id && c.type === "text");
  if (!isText(s.activeTextChannelId)) s.setActiveTextChannel(fallback);
  if (s.activeChannelId !== null && !channels.some((c) => c.id === s.activeChannelId)) s.setActiveChannel(fallback);
}

/** Selecting a text channel: its unread state and mention notifications are cleared. */
export function selectTextChannel(channelId: string): void {
  useReadStateStore.getState().clearCount(channelId);
  useNotificationStore.getState().markChannelNotificationsAsRead(channelId);
  void notificationApi.markChannelAsRead(channelId).catch(() => undefined);
  const s = useServerStore.getState();
  s.setActiveTextChannel(channelId);
  s.setActiveChannel(channelId);
}
