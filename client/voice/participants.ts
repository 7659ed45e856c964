import { Track, type Participant } from "livekit-client";
import { useAuthStore } from "../core/session/authStore";
import { useVoiceStore, type LiveParticipant } from "../core/voiceLink/voiceStore";

const store = () => useVoiceStore.getState();

/**
 * Muted unless the microphone is enabled or some audio other than screen-share
 * audio is published unmuted.
 */
export function participantMuted(p: Participant): boolean {
  if (p.isMicrophoneEnabled) return false;
  for (const pub of p.audioTrackPublications.values()) if (pub.source !== Track.Source.ScreenShareAudio && !pub.isMuted) return false;
  return true;
}

function knownAvatar(userId: string): string | null | undefined {
  const s = store();
  const fromLive = s.participants.find((p) => p.userId === userId);
  if (fromLive) return fromLive.avatarUrl;
  const list =
    s.activeScope === "channel" && s.activeChannelId
      ? s.channelParticipants[s.activeChannelId]
      : s.activeScope === "conversation" && s.activeConversationId
        ? s.conversationParticipants[s.activeConversationId]
        : undefined;
  return list?.find((p) => p.userId === userId)?.avatarUrl;
}

/** A room participant as a store entry; the avatar comes from what the lists already know. */
export function participantFromRoom(p: Participant): LiveParticipant {
  const me = useAuthStore.getState().user;
  const avatar = knownAvatar(p.identity) ?? (me && me.id === p.identity ? (me.avatarUrl ?? null) : null);
  return {
    userId: p.identity,
    displayName: p.name || p.identity,
    avatarUrl: avatar ?? null,
    isMuted: participantMuted(p),
    isSpeaking: p.isSpeaking,
    isScreenSharing: false,
    screenShareLabel: null,
  };
}

export function refreshParticipantAudioState(p: Participant): void {
  store().updateParticipant(p.identity, { isMuted: participantMuted(p), isSpeaking: p.isSpeaking });
}
