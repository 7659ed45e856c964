import { useSettingsStore, type SettingsValues } from "../core/settings/settingsStore";
import { storeLinkParts } from "../core/voiceLink/storeLink";
import { registerVoiceLink } from "../core/voiceLink/voiceLink";
import { refreshMicrophonePipeline } from "./microphone";
import { setLiveGain } from "./noise/chain";
import { applyOutputDevice } from "./outputDevice";
import { pendingLeaves } from "./pendingLeaves";
import { reapplyAllRemoteVolumes } from "./remoteAudio";
import { runtime } from "./runtime";
import * as session from "./session";

const logSync = (error: unknown) => console.warn("[voice] microphone pipeline refresh failed", error);

/** What a settings change does to a connected room. */
function onSettingsChanged(next: SettingsValues, prev: SettingsValues): void {
  if (next.inputGain !== prev.inputGain) setLiveGain(next.inputGain);
  const room = runtime.currentRoom;
  if (!room) return;
  if (next.noiseSuppressionEnabled !== prev.noiseSuppressionEnabled) {
    runtime.pendingMicrophonePipelineRefresh = true;
    void refreshMicrophonePipeline().catch(logSync);
  }
  if (next.inputGain !== prev.inputGain && next.inputGain !== 100 && runtime.currentProcessedAudioTrack === null) {
    runtime.pendingMicrophonePipelineRefresh = true;
    void refreshMicrophonePipeline().catch(logSync);
  }
  if (next.voiceActivationMode !== prev.voiceActivationMode) session.onVoiceActivationModeChanged();
  if (
    next.outputVolume !== prev.outputVolume ||
    next.memberVolumesByServer !== prev.memberVolumesByServer ||
    next.localMutedUsersByServer !== prev.localMutedUsersByServer
  )
    reapplyAllRemoteVolumes(room);
  if (next.outputDeviceId !== prev.outputDeviceId) void applyOutputDevice(room, "switch");
}

let installed = false;

/**
 * Puts the media session behind the core's voice link: joins, leaves and the
 * microphone rules on top of the store's participant lists. Also starts the
 * pending-leave queue: a flush now and one whenever the network comes back.
 */
export function installVoiceSession(): void {
  if (installed) return;
  installed = true;
  registerVoiceLink({
    ...storeLinkParts(),
    leaveVoiceChannel: session.leaveVoiceChannel,
    joinVoiceChannel: session.joinVoiceChannel,
    joinConversationVoice: session.joinConversationVoice,
    syncServerVoiceMuteState: session.syncServerVoiceMuteState,
    applyPushToTalkState: session.applyPushToTalkState,
  });
  useSettingsStore.subscribe(onSettingsChanged);
  void pendingLeaves().flush();
  if (typeof window !== "undefined") window.addEventListener("online", () => void pendingLeaves().flush());
}
