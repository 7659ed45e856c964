import { Room } from "livekit-client";
import { conversationApi } from "../core/api/conversationApi";
import { channelVoiceApi } from "../core/api/messageApi";
import type { VoiceJoinTicket } from "../core/records/types";
import { useServerStore } from "../core/servers/serverStore";
import { useSettingsStore } from "../core/settings/settingsStore";
import { toast } from "../core/toast/toastStore";
import { removeResumeMarker, writeResumeMarker } from "../core/voiceLink/resumeMarker";
import { useVoiceStore, type VoiceScope } from "../core/voiceLink/voiceStore";
import { t } from "../ui/i18n";
import { serverOfChannel } from "./micRules";
import {
  currentlyServerMuted,
  disposeLocalSpeakingMonitor,
  publishPipeline,
  refreshMicrophonePipeline,
  acquireMicrophone,
  resetMicrophoneIntent,
  startLocalSpeakingMonitor,
  stopMicrophoneTracks,
  syncMicrophone,
} from "./microphone";
import { tearDownChain } from "./noise/chain";
import { participantFromRoom, refreshParticipantAudioState } from "./participants";
import {
  attachRemoteMicrophone,
  attachRemoteScreenShareAudio,
  detachAllRemoteAudio,
  detachRemoteMicrophone,
  detachRemoteScreenShareAudio,
} from "./remoteAudio";
import { adoptRemoteParticipant, bindParticipantEvents, bindRoomEvents, qualityOf } from "./roomEvents";
import { runtime } from "./runtime";
import { refreshCameraTracks, refreshScreenShares, stopScreenShare } from "./screenShare";
import { playVoiceSound } from "./soundCue";
import { applyOutputDevice } from "./outputDevice";
import { pendingLeaves, sendVoiceLeave } from "./pendingLeaves";

const store = () => useVoiceStore.getState();

const SCOPES = {
  channel: { join: (id: string) => channelVoiceApi.join(id), failure: "voice.service.channelJoinFailed" },
  conversation: { join: (id: string) => conversationApi.joinVoice(id), failure: "voice.service.conversationJoinFailed" },
} as const;

function isActive(scope: VoiceScope, roomId: string): boolean {
  const s = store();
  return s.activeScope === scope && (scope === "channel" ? s.activeChannelId : s.activeConversationId) === roomId;
}

/** Microphone during a join: publish if allowed, else listen only; a failure keeps the session. */
async function joinMicrophone(room: Room): Promise<void> {
  const me = room.localParticipant.identity;
  if (!store().canPublishMicrophone) {
    store().setMuted(true);
    store().updateParticipant(me, { isMuted: true, isSpeaking: false });
    toast.info(t("voice.service.joinNoSpeak"));
    return;
  }
  try {
    runtime.currentLocalAudioTrack = await acquireMicrophone();
    await publishPipeline(room);
    await refreshMicrophonePipeline();
    await syncMicrophone();
    refreshParticipantAudioState(room.localParticipant);
    startLocalSpeakingMonitor();
  } catch (error) {
    console.warn("[voice] microphone could not be enabled", error);
    await stopMicrophoneTracks(room);
    store().setMuted(true);
    store().updateParticipant(me, { isMuted: true, isSpeaking: false });
    toast.info(t("voice.service.joinMicFailed"));
  }
}

async function connectSession(scope: VoiceScope, roomId: string, ticket: VoiceJoinTicket, room: Room): Promise<void> {
  runtime.currentRoom = room;
  store().setSessionPublishCapabilities({ canPublishMicrophone: ticket.canPublishMicrophone, canShareScreen: ticket.canShareScreen });
  if (scope === "channel") {
    store().setActiveChannel(roomId);
    store().setMuted(currentlyServerMuted());
  } else {
    store().setActiveConversation(roomId);
    store().setMuted(false);
  }
  if (!ticket.canPublishMicrophone) store().setMuted(true);
  store().setParticipants(ticket.participants);
  bindRoomEvents(room);
  await room.connect(ticket.url, ticket.token);
  if (runtime.currentRoom !== room) throw new Error("voice room replaced while connecting");
  await applyOutputDevice(room, "apply");
  writeResumeMarker({
    scope,
    roomId,
    serverId: scope === "channel" ? serverOfChannel(useServerStore.getState().channels, roomId) : null,
  });
  const local = room.localParticipant;
  store().addParticipant(participantFromRoom(local));
  bindParticipantEvents(room, local);
  refreshParticipantAudioState(local);
  store().setConnectionQuality(qualityOf(local.connectionQuality));
  refreshScreenShares(room);
  await joinMicrophone(room);
  for (const p of room.remoteParticipants.values()) adoptRemoteParticipant(room, p);
  refreshScreenShares(room);
  refreshCameraTracks(room);
  playVoiceSound("join");
}

async function failJoin(scope: VoiceScope, roomId: string, error: unknown): Promise<string> {
  console.warn("[voice] join failed", error);
  const room = runtime.currentRoom;
  disposeLocalSpeakingMonitor();
  await stopMicrophoneTracks(room);
  runtime.currentRoom = null;
  if (room) await room.disconnect().catch(() => undefined);
  detachAllRemoteAudio(room);
  tearDownChain();
  resetMicrophoneIntent();
  await sendVoiceLeave(scope, roomId).catch(() => pendingLeaves().enqueue(scope, roomId));
  removeResumeMarker();
  const text = t(SCOPES[scope].failure);
  toast.error(text);
  store().resetConnection();
  return text;
}

// Each join counts; a join overtaken by a later one (or by a leave) cleans up
// only its own room, never the session that replaced it.
let joinGeneration = 0;

/**
 * Joins a voice channel or a conversation call. Resolves to null, or to the
 * failure text that has already been shown.
 */
async function join(scope: VoiceScope, roomId: string): Promise<string | null> {
  if (isActive(scope, roomId)) return null;
  if (runtime.currentRoom || store().connecting) await leaveActiveVoiceSession({ playSound: false });
  const generation = ++joinGeneration;
  store().setConnecting(true);
  store().setConnectionQuality("unknown");
  let room: Room | null = null;
  let joined = false;
  try {
    const ticket = await SCOPES[scope].join(roomId);
    joined = true;
    if (generation !== joinGeneration) throw new Error("join overtaken");
    room = new Room({ dynacast: true, webAudioMix: true });
    await connectSession(scope, roomId, ticket, room);
    return null;
  } catch (error) {
    if (generation === joinGeneration && (room === null || runtime.currentRoom === room)) return await failJoin(scope, roomId, error);
    console.warn("[voice] overtaken join ended", error);
    if (room && runtime.currentRoom !== room) await room.disconnect().catch(() => undefined);
    // The service counted this join. Once its room existed the session showed
    // it and the overtaking leave told the service; before that only we can.
    if (joined && room === null && !isActive(scope, roomId)) await sendVoiceLeave(scope, roomId).catch(() => pendingLeaves().enqueue(scope, roomId));
    return null;
  } finally {
    if (generation === joinGeneration) store().setConnecting(false);
  }
}

export const joinVoiceChannel = (channelId: string) => join("channel", channelId);
export const joinConversationVoice = (conversationId: string) => join("conversation", conversationId);

export async function leaveActiveVoiceSession({ playSound = true }: { playSound?: boolean } = {}): Promise<void> {
  const { activeScope, activeChannelId, activeConversationId } = store();
  // A join still on its way is called off: it sees the new generation and only drops its own room.
  if (store().connecting) joinGeneration++;
  disposeLocalSpeakingMonitor();
  const room = runtime.currentRoom;
  if (room) {
    if (playSound) playVoiceSound("leave");
    await stopScreenShare({ room, silent: true });
    detachAllRemoteAudio(room);
    await stopMicrophoneTracks(room);
    // Forgotten first, so the room's own disconnect event finds nothing to clean.
    runtime.currentRoom = null;
    await room.disconnect().catch(() => undefined);
  } else {
    detachAllRemoteAudio(null);
    await stopMicrophoneTracks(null);
  }
  tearDownChain();
  resetMicrophoneIntent();
  removeResumeMarker();
  const target: [VoiceScope, string] | null =
    activeScope === "channel" && activeChannelId
      ? ["channel", activeChannelId]
      : activeScope === "conversation" && activeConversationId
        ? ["conversation", activeConversationId]
        : null;
  if (target) await sendVoiceLeave(...target).catch(() => pendingLeaves().enqueue(...target));
  void pendingLeaves().flush();
  store().resetConnection();
}

export const leaveVoiceChannel = () => leaveActiveVoiceSession({ playSound: true });
export const leaveConversationVoice = leaveVoiceChannel;

export function toggleMicrophoneMute(): void {
  if (!runtime.currentRoom) return;
  if (currentlyServerMuted()) return void toast.info(t("voice.service.serverMutedBlocked"));
  if (!store().canPublishMicrophone) return void toast.info(t("voice.service.noSpeakPermission"));
  runtime.manualMutePreference = !runtime.manualMutePreference;
  store().setManualMutePreference(runtime.manualMutePreference);
  void syncMicrophone().catch((error: unknown) => console.warn("[voice] microphone sync failed", error));
}

export function toggleDeafen(): void {
  const room = runtime.currentRoom;
  if (!room) return;
  const deafened = !store().isDeafened;
  store().setDeafened(deafened);
  if (deafened) store().updateParticipant(room.localParticipant.identity, { isSpeaking: false });
  void syncMicrophone().catch((error: unknown) => console.warn("[voice] microphone sync failed", error));
  for (const p of room.remoteParticipants.values()) {
    if (deafened) {
      detachRemoteMicrophone(p);
      detachRemoteScreenShareAudio(p);
    } else {
      attachRemoteMicrophone(p);
      attachRemoteScreenShareAudio(p);
    }
  }
}

export function applyPushToTalkState(pressed: boolean): void {
  runtime.pushToTalkPressed = pressed;
  store().setPushToTalkPressed(pressed);
  if (runtime.currentRoom) void syncMicrophone().catch((error: unknown) => console.warn("[voice] microphone sync failed", error));
}

export function syncServerVoiceMuteState(serverId: string, isMuted: boolean): void {
  if (!runtime.currentRoom) return;
  if (serverOfChannel(useServerStore.getState().channels, store().activeChannelId) !== serverId) return;
  if (isMuted) {
    store().setMuted(true);
    toast.info(t("voice.service.serverMutedStillListening"));
  }
  void syncMicrophone().catch((error: unknown) => console.warn("[voice] microphone sync failed", error));
}

export function pingConversationVoice(conversationId: string): Promise<void> {
  return conversationApi.pingVoice(conversationId);
}

/** Leaving push-to-talk forgets a held key; either way the microphone follows the new mode at once. */
export function onVoiceActivationModeChanged(): void {
  if (useSettingsStore.getState().voiceActivationMode !== "push-to-talk" && runtime.pushToTalkPressed) {
    runtime.pushToTalkPressed = false;
    store().setPushToTalkPressed(false);
  }
  void syncMicrophone().catch((error: unknown) => console.warn("[voice] microphone sync failed", error));
}
