/**
 * The moves every screen asks for: home, a server, a channel, a server by id
 * (links). They only touch stores and core operations; views catch nothing
 * here because failures are toasted where they happen.
 */
import { describeApiError } from "../../core/api/describeApiError";
import { serverApi } from "../../core/api/serverApi";
import { sortConversations } from "../../core/conversations/conversationModel";
import { useConversationStore } from "../../core/conversations/conversationStore";
import type { Channel, Server } from "../../core/records/types";
import { joinServer } from "../../core/realtime/hub";
import { loadServerSnapshot, selectTextChannel } from "../../core/servers/serverLoader";
import { firstTextChannelId, useServerStore } from "../../core/servers/serverStore";
import { toast } from "../../core/toast/toastStore";
import { voice } from "../../core/voiceLink/voiceLink";
import { useVoiceStore } from "../../core/voiceLink/voiceStore";
import { useWorkspaceStore } from "../../core/workspace/workspaceStore";

/**
 * Every move leaves a watched stream, even one that changes no selection
 * (the channel or server already active): the stream would otherwise keep
 * the centre and the click would seem to do nothing.
 */
export function leaveWatchedStream(): void {
  useVoiceStore.getState().setActiveScreenShare(null);
}

/** The friends area, selection untouched. */
export function enterFriendsArea(): void {
  leaveWatchedStream();
  useWorkspaceStore.getState().setActiveWorkspace("friends");
}

/** Friend requests and acceptances belong to the friends list: the friends area with nothing selected. */
export function openFriendsList(): void {
  enterFriendsArea();
  const ws = useWorkspaceStore.getState();
  ws.selectConversation(null);
  ws.selectDirectContact(null);
}

export function selectHome(): void {
  enterFriendsArea();
  const ws = useWorkspaceStore.getState();
  if (ws.selectedConversationId !== null || ws.selectedDirectContact !== null) return;
  const newest = sortConversations(Object.values(useConversationStore.getState().summaries))[0];
  if (newest) ws.selectConversation(newest.id);
}

/** Keeps a selection that belongs to the server, else falls back to its first text channel. */
function settleSelection(serverId: string, previousText: string | null, previousChannel: string | null): void {
  const s = useServerStore.getState();
  if (s.activeServerId !== serverId) return;
  const channels = s.channels[serverId] ?? [];
  const first = firstTextChannelId(channels);
  const text = channels.some((c) => c.id === previousText && c.type === "text") ? previousText : first;
  const active = channels.some((c) => c.id === previousChannel) ? previousChannel : first;
  s.setActiveTextChannel(text);
  s.setActiveChannel(active);
}

/** Makes a server the one in view: hub group, full structure, then the selection. */
export async function selectServer(serverId: string): Promise<void> {
  const before = useServerStore.getState();
  const previousText = before.activeTextChannelId;
  const previousChannel = before.activeChannelId;
  leaveWatchedStream();
  useWorkspaceStore.getState().setActiveWorkspace("server");
  if (before.activeServerId !== serverId) before.setActiveServer(serverId);
  void joinServer(serverId).catch(() => undefined);
  try {
    await loadServerSnapshot(serverId);
  } catch (error) {
    toast.error(describeApiError(error));
  }
  settleSelection(serverId, previousText, previousChannel);
}

export function selectChannel(channel: Channel): void {
  leaveWatchedStream();
  if (channel.type === "voice") {
    useServerStore.getState().setActiveChannel(channel.id);
    // The join shows its own failure.
    void voice().joinVoiceChannel(channel.id);
    return;
  }
  selectTextChannel(channel.id);
}

/**
 * Used by links: the server record is stored (or fetched when unknown), then
 * opened with its first text channel, else its first channel of any kind.
 */
export async function openServerById(serverId: string, server?: Server): Promise<void> {
  const store = useServerStore.getState();
  const known = store.servers.some((s) => s.id === serverId);
  if (server) {
    if (known) store.updateServer(server);
    else store.addServer(server);
  } else if (!known) {
    store.addServer(await serverApi.getServer(serverId));
  }
  leaveWatchedStream();
  useWorkspaceStore.getState().setActiveWorkspace("server");
  useServerStore.getState().setActiveServer(serverId);
  void joinServer(serverId).catch(() => undefined);
  const channels = await loadServerSnapshot(serverId);
  const first = firstTextChannelId(channels) ?? channels[0]?.id ?? null;
  const s = useServerStore.getState();
  s.setActiveTextChannel(firstTextChannelId(channels));
  s.setActiveChannel(first);
}
