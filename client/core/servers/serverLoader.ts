import { serverApi } from "../api/serverApi";
import { notificationApi } from "../api/notificationApi";
import type { Channel, VoiceParticipant } from "../records/types";
import { useNotificationStore } from "../notifications/notificationStore";
import { useReadStateStore } from "../readState/readStateStore";
import { voice } from "../voiceLink/voiceLink";
import { firstTextChannelId, useServerStore } from "./serverStore";

/** Per server: the number of the last snapshot begun and of the last one applied. */
const begun = new Map<string, number>();
const applied = new Map<string, number>();

/**
 * Loads one server's whole state in one parallel batch and applies it only
 * when every part arrived, so a failure never leaves a half-updated server.
 * A snapshot that lands after a later-begun one was applied is dropped: it
 * would bring back an older role or layout.
 */
export async function loadServerSnapshot(serverId: string): Promise<Channel[]> {
  const ticket = (begun.get(serverId) ?? 0) + 1;
  begun.set(serverId, ticket);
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
  if ((applied.get(serverId) ?? 0) > ticket) return useServerStore.getState().channels[serverId]?.slice() ?? channels;
  applied.set(serverId, ticket);
  const s = useServerStore.getState();
  s.updateServer(server);
  s.setCategories(serverId, categories);
  s.setChannels(serverId, channels);
  s.setMembers(serverId, members);
  s.refreshMemberDirectoryFirstPage(serverId, directory);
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

async function reloadOnce(serverId: string): Promise<void> {
  const channels = await loadServerSnapshot(serverId);
  const fallback = firstTextChannelId(channels);
  const s = useServerStore.getState();
  if (s.activeServerId !== serverId) return;
  const isText = (id: string | null) => channels.some((c) => c.id === id && c.type === "text");
  if (!isText(s.activeTextChannelId)) s.setActiveTextChannel(fallback);
  if (s.activeChannelId !== null && !channels.some((c) => c.id === s.activeChannelId)) s.setActiveChannel(fallback);
}

interface Flight {
  running: Promise<void>;
  queued: Promise<void> | null;
}
const flights = new Map<string, Flight>();

function fly(serverId: string, flight: Flight): Promise<void> {
  const run = reloadOnce(serverId).finally(() => {
    if (flight.running === run && flight.queued === null) flights.delete(serverId);
  });
  flight.running = run;
  return run;
}

/**
 * Loads the server again and repairs a selection that no longer exists. One
 * load runs per server; every ask that comes while it runs is answered by one
 * more load after it, so a burst of hub events makes at most two.
 */
export function reloadServer(serverId: string): Promise<void> {
  const flight = flights.get(serverId);
  if (flight === undefined) {
    const first: Flight = { running: Promise.resolve(), queued: null };
    flights.set(serverId, first);
    return fly(serverId, first);
  }
  flight.queued ??= flight.running
    .catch(() => undefined)
    .then(() => {
      flight.queued = null;
      return fly(serverId, flight);
    });
  return flight.queued;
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
