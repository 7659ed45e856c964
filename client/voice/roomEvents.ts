import {
  ParticipantEvent,
  RoomEvent,
  Track,
  type Participant,
  type RemoteParticipant,
  type RemoteTrack,
  type Room,
  type TrackPublication,
} from "livekit-client";
import { useVoiceStore, type ConnectionQuality } from "../core/voiceLink/voiceStore";
import { disposeLocalSpeakingMonitor, resetMicrophoneIntent, stopMicrophoneTracks } from "./microphone";
import { tearDownChain } from "./noise/chain";
import { participantFromRoom, refreshParticipantAudioState } from "./participants";
import {
  attachRemoteMicrophone,
  attachRemoteScreenShareAudio,
  detachAllRemoteAudio,
  detachRemoteMicrophone,
  detachRemoteScreenShareAudio,
} from "./remoteAudio";
import { isCurrent, runtime } from "./runtime";
import { refreshCameraTracks, refreshScreenShares } from "./screenShare";
import { playVoiceSound } from "./soundCue";

const store = () => useVoiceStore.getState();
const SHARE_SOURCES: readonly Track.Source[] = [Track.Source.ScreenShare, Track.Source.ScreenShareAudio];
const QUALITIES: readonly ConnectionQuality[] = ["excellent", "good", "poor", "lost"];

export function qualityOf(value: unknown): ConnectionQuality {
  return QUALITIES.includes(value as ConnectionQuality) ? (value as ConnectionQuality) : "unknown";
}

/** Speaking and microphone mute changes of one participant keep its store entry current. */
export function bindParticipantEvents(room: Room, p: Participant): void {
  const refresh = () => {
    if (isCurrent(room)) refreshParticipantAudioState(p);
  };
  const onMute = (pub: TrackPublication) => {
    if (pub.source === Track.Source.Microphone) refresh();
  };
  p.on(ParticipantEvent.IsSpeakingChanged, refresh);
  p.on(ParticipantEvent.TrackMuted, onMute);
  p.on(ParticipantEvent.TrackUnmuted, onMute);
}

/** A remote participant enters the store with its audio attached. */
export function adoptRemoteParticipant(room: Room, p: RemoteParticipant): void {
  store().addParticipant(participantFromRoom(p));
  bindParticipantEvents(room, p);
  refreshParticipantAudioState(p);
  attachRemoteMicrophone(p);
  attachRemoteScreenShareAudio(p);
}

function refreshBySource(room: Room, pub: TrackPublication): void {
  if (SHARE_SOURCES.includes(pub.source)) refreshScreenShares(room);
  if (pub.source === Track.Source.Camera) refreshCameraTracks(room);
}

/** The media connection ended without a leave: clean up, keep the resume marker, tell nobody. */
function onUnexpectedDisconnect(room: Room): void {
  // A join in progress sees its room end and fails visibly itself.
  if (!isCurrent(room) || runtime.joiningRoom === room) return;
  runtime.currentRoom = null;
  disposeLocalSpeakingMonitor();
  detachAllRemoteAudio(room);
  void stopMicrophoneTracks(null);
  tearDownChain();
  resetMicrophoneIntent();
  store().resetConnection();
}

export function bindRoomEvents(room: Room): void {
  room
    .on(RoomEvent.ParticipantConnected, (p) => {
      if (!isCurrent(room)) return;
      adoptRemoteParticipant(room, p);
      refreshScreenShares(room);
      playVoiceSound("join");
    })
    .on(RoomEvent.ParticipantDisconnected, (p) => {
      if (!isCurrent(room)) return;
      detachRemoteMicrophone(p);
      detachRemoteScreenShareAudio(p);
      store().removeParticipant(p.identity);
      refreshScreenShares(room);
      refreshCameraTracks(room);
      playVoiceSound("leave");
    })
    .on(RoomEvent.ActiveSpeakersChanged, (speakers) => {
      if (!isCurrent(room)) return;
      const ids = new Set(speakers.map((s) => s.identity));
      for (const p of store().participants) if (p.isSpeaking !== ids.has(p.userId)) store().updateParticipant(p.userId, { isSpeaking: ids.has(p.userId) });
    })
    .on(RoomEvent.TrackMuted, (pub, p) => {
      if (isCurrent(room) && pub.source === Track.Source.Microphone) refreshParticipantAudioState(p);
    })
    .on(RoomEvent.TrackUnmuted, (pub, p) => {
      if (isCurrent(room) && pub.source === Track.Source.Microphone) refreshParticipantAudioState(p);
    })
    .on(RoomEvent.LocalTrackPublished, (pub) => {
      if (isCurrent(room)) refreshBySource(room, pub);
    })
    .on(RoomEvent.LocalTrackUnpublished, (pub) => {
      if (isCurrent(room)) refreshBySource(room, pub);
    })
    .on(RoomEvent.TrackPublished, (pub, p) => {
      if (!isCurrent(room)) return;
      if (pub.kind === Track.Kind.Audio) refreshParticipantAudioState(p);
      refreshBySource(room, pub);
    })
    .on(RoomEvent.TrackUnpublished, (pub, p) => {
      if (!isCurrent(room)) return;
      if (pub.kind === Track.Kind.Audio) refreshParticipantAudioState(p);
      refreshBySource(room, pub);
    })
    .on(RoomEvent.TrackSubscribed, (track: RemoteTrack, pub, p) => {
      if (!isCurrent(room)) return;
      if (track.kind === Track.Kind.Audio) refreshParticipantAudioState(p);
      if (pub.source === Track.Source.Microphone) attachRemoteMicrophone(p);
      if (pub.source === Track.Source.ScreenShareAudio) attachRemoteScreenShareAudio(p);
      refreshBySource(room, pub);
    })
    .on(RoomEvent.TrackUnsubscribed, (_track, pub, p) => {
      if (!isCurrent(room)) return;
      if (pub.source === Track.Source.Microphone) detachRemoteMicrophone(p);
      if (pub.source === Track.Source.ScreenShareAudio) detachRemoteScreenShareAudio(p);
      refreshBySource(room, pub);
    })
    .on(RoomEvent.ConnectionQualityChanged, (quality, p) => {
      if (isCurrent(room) && p.identity === room.localParticipant.identity) store().setConnectionQuality(qualityOf(quality));
    })
    .on(RoomEvent.Disconnected, () => onUnexpectedDisconnect(room));
}
