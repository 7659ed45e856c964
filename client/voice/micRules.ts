import type { ServerMember } from "../core/records/types";

/** What decides whether the microphone may be live. */
export interface MicInputs {
  isDeafened: boolean;
  manualMute: boolean;
  serverMuted: boolean;
  pushToTalkMode: boolean;
  pushToTalkPressed: boolean;
}

export function desiredMicrophoneEnabled(m: MicInputs): boolean {
  if (m.isDeafened || m.manualMute || m.serverMuted) return false;
  return m.pushToTalkMode ? m.pushToTalkPressed : true;
}

/**
 * With the microphone off, only a released push-to-talk key keeps the track
 * published (disabled) so the next press speaks at once; mute, deafen and
 * server mute let go of the device so the system's indicator goes out.
 */
export function keepTrackWhenOff(m: MicInputs): boolean {
  return m.pushToTalkMode && !m.isDeafened && !m.manualMute && !m.serverMuted;
}

/** The server of a channel, found through the loaded channel lists. */
export function serverOfChannel(channels: Readonly<Record<string, readonly { id: string }[]>>, channelId: string | null): string | null {
  if (channelId === null) return null;
  for (const [serverId, list] of Object.entries(channels)) if (list.some((c) => c.id === channelId)) return serverId;
  return null;
}

/** Server-muted: the own member record of the active channel's server says so. No channel, no server mute. */
export function isServerMuted(
  channels: Readonly<Record<string, readonly { id: string }[]>>,
  members: Readonly<Record<string, readonly ServerMember[]>>,
  activeChannelId: string | null,
  userId: string | null,
): boolean {
  const serverId = serverOfChannel(channels, activeChannelId);
  if (serverId === null || userId === null) return false;
  return members[serverId]?.find((m) => m.userId === userId)?.isMuted === true;
}
