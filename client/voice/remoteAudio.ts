import { Track, type RemoteAudioTrack, type RemoteParticipant, type RemoteTrackPublication, type Room } from "livekit-client";
import { useServerStore } from "../core/servers/serverStore";
import { isMemberLocallyMuted, memberVolume, useSettingsStore, type SettingsValues } from "../core/settings/settingsStore";
import { useVoiceStore } from "../core/voiceLink/voiceStore";
import { serverOfChannel } from "./micRules";
import { runtime } from "./runtime";
import { startSpeakingMonitor } from "./speaking";

/** Playback gain of a user: the server's per-user volume and local mute, then the master volume. */
export function remoteVolumeFor(
  settings: SettingsValues,
  serverId: string | null,
  userId: string,
): number {
  if (serverId === null) return settings.outputVolume / 100;
  if (isMemberLocallyMuted(settings, serverId, userId)) return 0;
  return (memberVolume(settings, serverId, userId) / 100) * (settings.outputVolume / 100);
}

function activeServerId(): string | null {
  const v = useVoiceStore.getState();
  return v.activeScope === "channel" ? serverOfChannel(useServerStore.getState().channels, v.activeChannelId) : null;
}

const volumeOf = (identity: string) => remoteVolumeFor(useSettingsStore.getState(), activeServerId(), identity);

export function applyRemoteVolume(participant: RemoteParticipant): void {
  const volume = volumeOf(participant.identity);
  participant.setVolume(volume, Track.Source.Microphone);
  participant.setVolume(volume, Track.Source.ScreenShareAudio);
  for (const pub of participant.audioTrackPublications.values()) (pub.audioTrack as RemoteAudioTrack | undefined)?.setVolume(volume);
}

export function reapplyAllRemoteVolumes(room: Room | null = runtime.currentRoom): void {
  for (const [identity, el] of [...runtime.remoteAudioElements, ...runtime.remoteScreenShareAudioElements]) {
    el.autoplay = true;
    el.volume = Math.min(1, volumeOf(identity));
  }
  if (room) for (const p of room.remoteParticipants.values()) applyRemoteVolume(p);
}

const micPublications = (p: RemoteParticipant) =>
  [...p.audioTrackPublications.values()].filter((pub) => pub.source !== Track.Source.ScreenShareAudio && pub.track);

function attachInto(map: Map<string, HTMLAudioElement>, p: RemoteParticipant, pubs: RemoteTrackPublication[]): void {
  for (const pub of pubs) {
    const track = pub.audioTrack!;
    const existing = map.get(p.identity);
    const el = existing ? (track.attach(existing) as HTMLAudioElement) : (track.attach() as HTMLAudioElement);
    el.autoplay = true;
    map.set(p.identity, el);
  }
  if (pubs.length > 0) applyRemoteVolume(p);
}

export function attachRemoteMicrophone(p: RemoteParticipant): void {
  if (useVoiceStore.getState().isDeafened) return;
  const pubs = micPublications(p);
  attachInto(runtime.remoteAudioElements, p, pubs);
  for (const pub of pubs) {
    runtime.remoteSpeakingMonitors.get(p.identity)?.();
    const stop = startSpeakingMonitor(p.identity, pub.audioTrack!.mediaStreamTrack);
    if (stop) runtime.remoteSpeakingMonitors.set(p.identity, stop);
    else runtime.remoteSpeakingMonitors.delete(p.identity);
  }
}

export function attachRemoteScreenShareAudio(p: RemoteParticipant): void {
  if (useVoiceStore.getState().isDeafened) return;
  const pub = p.getTrackPublication(Track.Source.ScreenShareAudio) as RemoteTrackPublication | undefined;
  attachInto(runtime.remoteScreenShareAudioElements, p, pub?.audioTrack ? [pub] : []);
}

function detachFrom(map: Map<string, HTMLAudioElement>, p: RemoteParticipant, pubs: RemoteTrackPublication[]): void {
  const el = map.get(p.identity);
  if (el) for (const pub of pubs) pub.audioTrack?.detach(el);
  el?.remove();
  map.delete(p.identity);
}

export function detachRemoteMicrophone(p: RemoteParticipant): void {
  detachFrom(runtime.remoteAudioElements, p, [...p.audioTrackPublications.values()].filter((x) => x.source !== Track.Source.ScreenShareAudio));
  runtime.remoteSpeakingMonitors.get(p.identity)?.();
  runtime.remoteSpeakingMonitors.delete(p.identity);
}

export function detachRemoteScreenShareAudio(p: RemoteParticipant): void {
  const pub = p.getTrackPublication(Track.Source.ScreenShareAudio) as RemoteTrackPublication | undefined;
  detachFrom(runtime.remoteScreenShareAudioElements, p, pub ? [pub] : []);
}

export function detachAllRemoteAudio(room: Room | null): void {
  if (room) {
    for (const p of room.remoteParticipants.values()) {
      detachRemoteMicrophone(p);
      detachRemoteScreenShareAudio(p);
    }
  }
  for (const el of [...runtime.remoteAudioElements.values(), ...runtime.remoteScreenShareAudioElements.values()]) el.remove();
  runtime.remoteAudioElements.clear();
  runtime.remoteScreenShareAudioElements.clear();
  for (const stop of runtime.remoteSpeakingMonitors.values()) stop();
  runtime.remoteSpeakingMonitors.clear();
}
