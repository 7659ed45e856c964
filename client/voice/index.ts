/**
 * The voice service: what views call. Everything behind it (livekit-client,
 * the audio graph, RNNoise) stays inside client/voice.
 */
import { voice } from "../core/voiceLink/voiceLink";

export {
  joinVoiceChannel,
  joinConversationVoice,
  leaveActiveVoiceSession,
  leaveVoiceChannel,
  leaveConversationVoice,
  pingConversationVoice,
  toggleMicrophoneMute,
  toggleDeafen,
  applyPushToTalkState,
  syncServerVoiceMuteState,
} from "./session";
export {
  startScreenShare,
  stopScreenShare,
  changeScreenShareSource,
  updateScreenSharePreferences,
  toggleCamera,
  isDisplayCaptureSupported,
  contentHintFor,
} from "./screenShare";
export { registerVoiceSoundPlayer, type VoiceSoundCue } from "./soundCue";
export { installVoiceSession } from "./install";

/** Refreshes who is in a conversation's call; a failure shows nobody. Never rejects. */
export const refreshConversationVoiceParticipants = (conversationId: string): Promise<void> =>
  voice().refreshConversationVoiceParticipants(conversationId);
