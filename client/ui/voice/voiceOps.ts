/**
 * The voice session's operations the views call. They live in client/voice;
 * this is the one place the views reach them, so the views never import the
 * media stack's modules one by one.
 */
export {
  changeScreenShareSource,
  isDisplayCaptureSupported,
  leaveActiveVoiceSession,
  startScreenShare,
  stopScreenShare,
  toggleCamera,
  toggleDeafen,
  toggleMicrophoneMute,
  updateScreenSharePreferences,
} from "../../voice";
