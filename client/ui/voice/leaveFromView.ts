import { selectTextChannel } from "../../core/servers/serverLoader";
import { firstTextChannelId, useServerStore } from "../../core/servers/serverStore";
import { voice } from "../../core/voiceLink/voiceLink";

/**
 * Leaving from the voice stage or a stream: the centre goes back to a text
 * channel first (the server's current one, else its first), so it does not
 * keep showing a stage the user just left.
 */
export function leaveFromView(serverId: string): Promise<void> {
  const s = useServerStore.getState();
  const channels = s.channels[serverId] ?? [];
  const current = channels.some((c) => c.id === s.activeTextChannelId && c.type === "text") ? s.activeTextChannelId : firstTextChannelId(channels);
  if (current) selectTextChannel(current);
  return voice().leaveVoiceChannel().catch(() => undefined);
}
