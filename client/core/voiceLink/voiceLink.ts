import type { VoiceParticipant } from "../records/types";

/** A voice membership change broadcast by the hub. */
export interface VoiceStateEvent {
  action: string;
  scopeId: string;
  userId: string;
  displayName: string | null;
  avatarUrl: string | null;
}

/**
 * What the core needs from the voice session. The voice module registers its
 * implementation at start; until then (and in tests) these are harmless no-ops,
 * so the core never imports the media stack.
 */
export interface VoiceLink {
  /** The voice channel the session is in, or null. */
  activeVoiceChannelId(): string | null;
  leaveVoiceChannel(): Promise<void>;
  /** Joins another voice channel; resolves to an error text when it failed. */
  joinVoiceChannel(channelId: string): Promise<string | null>;
  /** Joins a conversation's call; resolves to an error text when it failed. */
  joinConversationVoice(conversationId: string): Promise<string | null>;
  resetAll(): void;
  setChannelParticipantsSnapshot(channelIds: string[], lists: Record<string, VoiceParticipant[]>): void;
  applyVoiceStateChanged(scope: "channel" | "conversation", event: VoiceStateEvent): void;
  syncServerVoiceMuteState(serverId: string, isMuted: boolean): void;
  refreshConversationVoiceParticipants(conversationId: string): Promise<void>;
  updateParticipantProfile(userId: string, displayName: string, avatarUrl: string | null): void;
  /** The push-to-talk key went down or up. */
  applyPushToTalkState(pressed: boolean): void;
}

const noop: VoiceLink = {
  activeVoiceChannelId: () => null,
  leaveVoiceChannel: async () => undefined,
  joinVoiceChannel: async () => null,
  joinConversationVoice: async () => null,
  resetAll: () => undefined,
  setChannelParticipantsSnapshot: () => undefined,
  applyVoiceStateChanged: () => undefined,
  syncServerVoiceMuteState: () => undefined,
  refreshConversationVoiceParticipants: async () => undefined,
  updateParticipantProfile: () => undefined,
  applyPushToTalkState: () => undefined,
};

let current: VoiceLink = noop;

export function registerVoiceLink(link: Partial<VoiceLink>): void {
  current = { ...noop, ...link };
}

export function voice(): VoiceLink {
  return current;
}
