import { createLocalAudioTrack, Track, type LocalAudioTrack, type Room } from "livekit-client";
import { useAuthStore } from "../core/session/authStore";
import { useServerStore } from "../core/servers/serverStore";
import { useSettingsStore } from "../core/settings/settingsStore";
import { useVoiceStore } from "../core/voiceLink/voiceStore";
import { desiredMicrophoneEnabled, isServerMuted, keepTrackWhenOff, type MicInputs } from "./micRules";
import { buildChain, tearDownChain } from "./noise/chain";
import { isCurrent, runtime } from "./runtime";
import { startSpeakingMonitor } from "./speaking";

const store = () => useVoiceStore.getState();
const me = () => useAuthStore.getState().user?.id ?? null;

export function currentlyServerMuted(): boolean {
  const servers = useServerStore.getState();
  return isServerMuted(servers.channels, servers.members, store().activeChannelId, me());
}

export function micInputs(): MicInputs {
  return {
    isDeafened: store().isDeafened,
    manualMute: runtime.manualMutePreference,
    serverMuted: currentlyServerMuted(),
    pushToTalkMode: useSettingsStore.getState().voiceActivationMode === "push-to-talk",
    pushToTalkPressed: runtime.pushToTalkPressed,
  };
}

function markLocalSilent(): void {
  const id = me();
  if (id) store().updateParticipant(id, { isMuted: true, isSpeaking: false });
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Two attempts, 150 ms apart; RNNoise does the noise work, so the platform's own is off. */
export async function acquireMicrophone(): Promise<LocalAudioTrack> {
  const deviceId = useSettingsStore.getState().micDeviceId;
  let last: unknown;
  for (let attempt = 0; attempt < 2; attempt++) {
    if (attempt > 0) await sleep(150);
    const s = useSettingsStore.getState();
    try {
      return await createLocalAudioTrack({
        autoGainControl: s.autoGainControlEnabled,
        echoCancellation: s.echoCancellationEnabled,
        noiseSuppression: false,
        voiceIsolation: false,
        sampleRate: 48000,
        channelCount: 1,
        ...(deviceId ? { deviceId } : {}),
      });
    } catch (error) {
      last = error;
    }
  }
  throw last;
}

async function chooseTrackToPublish(raw: LocalAudioTrack): Promise<{ processed: MediaStreamTrack | null; track: MediaStreamTrack }> {
  const { noiseSuppressionEnabled, inputGain } = useSettingsStore.getState();
  if (!noiseSuppressionEnabled && inputGain === 100) return { processed: null, track: raw.mediaStreamTrack };
  const out = await buildChain(new MediaStream([raw.mediaStreamTrack]));
  const track = out.getAudioTracks()[0];
  if (track && track !== raw.mediaStreamTrack) return { processed: track, track };
  return { processed: null, track: raw.mediaStreamTrack };
}

function stopQuietly(track: MediaStreamTrack | null | undefined): void {
  if (track && track.readyState !== "ended") track.stop();
}

/** Publishes the raw or processed microphone, or swaps the media track of the existing publication. */
export async function publishPipeline(room: Room): Promise<void> {
  const raw = runtime.currentLocalAudioTrack;
  if (!raw || !isCurrent(room)) {
    runtime.pendingMicrophonePipelineRefresh = true;
    return;
  }
  const preference = useSettingsStore.getState().noiseSuppressionEnabled;
  const published = runtime.currentPublishedAudioTrack;
  const processed = runtime.currentProcessedAudioTrack;
  const publishedPreference = runtime.currentPublishedNoiseSuppressionPreference;
  const oldMedia = published?.mediaStreamTrack ?? null;
  const muted = store().isMuted;
  const chosen = await chooseTrackToPublish(raw);
  const ownProcessed = chosen.processed && chosen.processed !== processed && chosen.processed !== raw.mediaStreamTrack && chosen.processed !== oldMedia;
  // The session or its microphone changed while the chain was built: the new
  // owner has its own pipeline, so this one leaves the runtime alone.
  const overtaken = () => !isCurrent(room) || runtime.currentLocalAudioTrack !== raw;
  if (overtaken()) {
    if (ownProcessed) chosen.processed!.stop();
    throw new Error("microphone pipeline overtaken");
  }
  let swapped = false;
  let fresh: LocalAudioTrack | null = null;
  try {
    if (published) {
      await published.replaceTrack(chosen.track, true);
      swapped = true;
    } else {
      const pub = await room.localParticipant.publishTrack(chosen.track, { dtx: false, name: "microphone", source: Track.Source.Microphone });
      const track = (pub.track as LocalAudioTrack | undefined) ?? null;
      if (overtaken()) {
        if (track) await room.localParticipant.unpublishTrack(track, true).catch(() => undefined);
        throw new Error("microphone pipeline overtaken");
      }
      runtime.currentPublishedAudioTrack = fresh = track;
    }
    if (overtaken()) throw new Error("microphone pipeline overtaken");
    runtime.currentProcessedAudioTrack = chosen.processed;
    runtime.currentPublishedNoiseSuppressionPreference = preference;
    if (muted || !desiredMicrophoneEnabled(micInputs())) {
      await room.localParticipant.setMicrophoneEnabled(false);
      runtime.currentAppliedMicrophoneEnabled = false;
    }
    const nowPublished = runtime.currentPublishedAudioTrack?.mediaStreamTrack;
    if (processed && processed !== chosen.processed && processed !== raw.mediaStreamTrack && processed !== nowPublished) processed.stop();
    if (!chosen.processed) tearDownChain();
  } catch (error) {
    if (ownProcessed) chosen.processed!.stop();
    if (overtaken()) throw error;
    // A publication made here and not kept would be a second microphone beside the next one.
    if (fresh) await room.localParticipant.unpublishTrack(fresh, true).catch(() => undefined);
    runtime.currentPublishedAudioTrack = published;
    runtime.currentProcessedAudioTrack = processed;
    runtime.currentPublishedNoiseSuppressionPreference = publishedPreference;
    if (published && swapped && oldMedia) {
      await published.replaceTrack(oldMedia, true).catch(() => undefined);
      if (muted) await room.localParticipant.setMicrophoneEnabled(false).catch(() => undefined);
    }
    throw error;
  }
}

/** Rebuilds the published audio after a processing setting changed; single-flight. */
export function refreshMicrophonePipeline(): Promise<void> {
  const room = runtime.currentRoom;
  if (!room) return Promise.resolve();
  if (!store().canPublishMicrophone) {
    runtime.pendingMicrophonePipelineRefresh = false;
    return Promise.resolve();
  }
  if (!runtime.currentLocalAudioTrack || !runtime.currentPublishedAudioTrack) {
    runtime.pendingMicrophonePipelineRefresh = true;
    return Promise.resolve();
  }
  const differs = () => runtime.currentPublishedNoiseSuppressionPreference !== useSettingsStore.getState().noiseSuppressionEnabled;
  if (!runtime.pendingMicrophonePipelineRefresh && !differs()) return Promise.resolve();
  if (runtime.microphonePipelineRefreshPromise) {
    runtime.pendingMicrophonePipelineRefresh = true;
    return runtime.microphonePipelineRefreshPromise;
  }
  const run = async () => {
    do {
      const current = runtime.currentRoom;
      if (!current || !runtime.currentLocalAudioTrack) return;
      runtime.pendingMicrophonePipelineRefresh = false;
      await publishPipeline(current);
    } while (runtime.pendingMicrophonePipelineRefresh || differs());
  };
  runtime.microphonePipelineRefreshPromise = run().finally(() => {
    runtime.microphonePipelineRefreshPromise = null;
  });
  return runtime.microphonePipelineRefreshPromise;
}

export function startLocalSpeakingMonitor(): void {
  runtime.disposeSpeakingMonitor?.();
  runtime.disposeSpeakingMonitor = null;
  const id = me();
  const raw = runtime.currentLocalAudioTrack;
  if (id && raw) runtime.disposeSpeakingMonitor = startSpeakingMonitor(id, raw.mediaStreamTrack);
}

export function disposeLocalSpeakingMonitor(): void {
  runtime.disposeSpeakingMonitor?.();
  runtime.disposeSpeakingMonitor = null;
}

/** Captures and publishes when needed; false when nothing could be published. */
export async function ensureMicrophone(room: Room): Promise<boolean> {
  if (!store().canPublishMicrophone || !isCurrent(room)) return false;
  try {
    if (!runtime.currentLocalAudioTrack) {
      runtime.currentLocalAudioTrack = await acquireMicrophone();
      startLocalSpeakingMonitor();
    }
    if (!runtime.currentPublishedAudioTrack) await publishPipeline(room);
  } catch (error) {
    console.warn("[voice] microphone recovery failed", error);
    await stopMicrophoneTracks(room);
  }
  return runtime.currentPublishedAudioTrack !== null;
}

export async function applyMicrophoneEnabled(room: Room, enabled: boolean): Promise<void> {
  if (!runtime.currentPublishedAudioTrack) {
    runtime.currentAppliedMicrophoneEnabled = false;
    store().setMuted(true);
    markLocalSilent();
    return;
  }
  if (runtime.currentAppliedMicrophoneEnabled !== enabled) {
    await room.localParticipant.setMicrophoneEnabled(enabled);
    runtime.currentAppliedMicrophoneEnabled = enabled;
  } else if (store().isMuted === !enabled) {
    return;
  }
  // Also when the publication already had this state (the publish step may
  // have disabled it), so the store never shows a disabled microphone as live.
  store().setMuted(!enabled);
  const id = me();
  if (id) store().updateParticipant(id, { isMuted: !enabled, isSpeaking: enabled ? room.localParticipant.isSpeaking : false });
}

export async function releaseMicrophone(room: Room): Promise<void> {
  if (runtime.currentLocalAudioTrack || runtime.currentPublishedAudioTrack) {
    await room.localParticipant.setMicrophoneEnabled(false).catch(() => undefined);
    disposeLocalSpeakingMonitor();
    await stopMicrophoneTracks(room);
    tearDownChain();
  }
  runtime.currentAppliedMicrophoneEnabled = false;
  store().setMuted(true);
  markLocalSilent();
}

export async function stopMicrophoneTracks(room?: Room | null): Promise<void> {
  const published = runtime.currentPublishedAudioTrack;
  const raw = runtime.currentLocalAudioTrack;
  const processed = runtime.currentProcessedAudioTrack;
  runtime.currentPublishedAudioTrack = null;
  runtime.currentLocalAudioTrack = null;
  runtime.currentProcessedAudioTrack = null;
  runtime.currentPublishedNoiseSuppressionPreference = null;
  runtime.pendingMicrophonePipelineRefresh = false;
  // The owed-sync flag stays: a release runs inside the sync loop, and a toggle
  // that came in meanwhile must still get its pass.
  runtime.currentAppliedMicrophoneEnabled = null;
  if (room && published) await room.localParticipant.unpublishTrack(published, true).catch(() => undefined);
  if (published) {
    published.stop();
    stopQuietly(published.mediaStreamTrack);
  }
  if (processed && processed !== published?.mediaStreamTrack && processed !== raw?.mediaStreamTrack) stopQuietly(processed);
  if (raw) {
    raw.stop();
    stopQuietly(raw.mediaStreamTrack);
  }
}

/** The one place that turns the microphone rules into room actions; single-flight. */
export function syncMicrophone(): Promise<void> {
  if (!runtime.currentRoom) return Promise.resolve();
  runtime.pendingMicrophoneEnabledSync = true;
  // A join's microphone step is the only publisher until the join runs this sync itself.
  if (runtime.joiningRoom) return Promise.resolve();
  if (runtime.microphoneEnabledSyncPromise) return runtime.microphoneEnabledSyncPromise;
  const run = async () => {
    while (runtime.pendingMicrophoneEnabledSync) {
      runtime.pendingMicrophoneEnabledSync = false;
      const room = runtime.currentRoom;
      if (!room) return;
      const inputs = micInputs();
      const desired = desiredMicrophoneEnabled(inputs);
      if (!desired && !keepTrackWhenOff(inputs)) {
        await releaseMicrophone(room);
        continue;
      }
      await ensureMicrophone(room);
      if (isCurrent(room)) await applyMicrophoneEnabled(room, desired);
    }
  };
  runtime.microphoneEnabledSyncPromise = run().finally(() => {
    runtime.microphoneEnabledSyncPromise = null;
  });
  return runtime.microphoneEnabledSyncPromise;
}

export function resetMicrophoneIntent(): void {
  runtime.manualMutePreference = false;
  runtime.pushToTalkPressed = false;
  store().setManualMutePreference(false);
  store().setPushToTalkPressed(false);
  runtime.pendingMicrophoneEnabledSync = false;
  runtime.currentAppliedMicrophoneEnabled = null;
}
