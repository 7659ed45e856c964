import type { LocalAudioTrack, Room } from "livekit-client";

/**
 * The voice session's private state: the media objects views never see. One
 * record for the whole client; every room event handler compares its room
 * against `currentRoom` before it acts.
 */
export interface VoiceRuntime {
  currentRoom: Room | null;
  /**
   * The room of a join that has not reached its microphone sync yet. Its own
   * failures end the join; mute, deafen and push-to-talk wait for the join's
   * sync instead of capturing beside it.
   */
  joiningRoom: Room | null;
  disposeSpeakingMonitor: (() => void) | null;
  currentLocalAudioTrack: LocalAudioTrack | null;
  currentPublishedAudioTrack: LocalAudioTrack | null;
  currentProcessedAudioTrack: MediaStreamTrack | null;
  currentPublishedNoiseSuppressionPreference: boolean | null;
  pendingMicrophonePipelineRefresh: boolean;
  microphonePipelineRefreshPromise: Promise<void> | null;
  pendingMicrophoneEnabledSync: boolean;
  microphoneEnabledSyncPromise: Promise<void> | null;
  currentAppliedMicrophoneEnabled: boolean | null;
  manualMutePreference: boolean;
  pushToTalkPressed: boolean;
  remoteAudioElements: Map<string, HTMLAudioElement>;
  remoteScreenShareAudioElements: Map<string, HTMLAudioElement>;
  remoteSpeakingMonitors: Map<string, () => void>;
}

export const runtime: VoiceRuntime = {
  currentRoom: null,
  joiningRoom: null,
  disposeSpeakingMonitor: null,
  currentLocalAudioTrack: null,
  currentPublishedAudioTrack: null,
  currentProcessedAudioTrack: null,
  currentPublishedNoiseSuppressionPreference: null,
  pendingMicrophonePipelineRefresh: false,
  microphonePipelineRefreshPromise: null,
  pendingMicrophoneEnabledSync: false,
  microphoneEnabledSyncPromise: null,
  currentAppliedMicrophoneEnabled: null,
  manualMutePreference: false,
  pushToTalkPressed: false,
  remoteAudioElements: new Map(),
  remoteScreenShareAudioElements: new Map(),
  remoteSpeakingMonitors: new Map(),
};

/** True while `room` is the session's room; handlers of an old room stop here. */
export const isCurrent = (room: Room | null): room is Room => room !== null && runtime.currentRoom === room;
