import { useServerStore } from "../servers/serverStore";
import { voice } from "../voiceLink/voiceLink";
import { leaveChannel, leaveServer } from "./hub";

/** The server is gone for us (removed, or we were banned): drop it everywhere. */
export async function leaveServerLocally(serverId: string): Promise<void> {
  const state = useServerStore.getState();
  const channelIds = new Set((state.channels[serverId] ?? []).map((c) => c.id));
  const inVoice = voice().activeVoiceChannelId();
  if (inVoice !== null && channelIds.has(inVoice)) void voice().leaveVoiceChannel().catch(() => undefined);
  // Both the selected channel and the shown text channel may hold a hub group of this server.
  for (const id of new Set([state.activeChannelId, state.activeTextChannelId])) {
    if (id !== null && channelIds.has(id)) await leaveChannel(id).catch(() => undefined);
  }
  await leaveServer(serverId).catch(() => undefined);
  useServerStore.getState().removeServer(serverId);
}
