import { ConnectionState, Room, type LocalAudioTrack } from "livekit-client";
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

// Each join and each leave takes a number; a join whose number is no longer
// the newest was called off and drops only what it holds itself.
let joinGeneration = 0;
// The room the newest join is for, until a leave: a join called off before it
// had a room tells the service it left, unless a newer join wants that room.
let wantedRoom: { scope: VoiceScope; roomId: string } | null = null;
// Leaves not finished yet (their REST leave included); a join waits for them,
// so a leave never reaches the service after the join that follows it.
let leavesInFlight: Promise<void> = Promise.resolve();

function holdJoinsUntil<T>(leave: Promise<T>): Promise<T> {
  leavesInFlight = Promise.all([leavesInFlight, leave.catch(() => undefined)]).then(() => undefined);
  return leave;
}

/** One join on its way. */
interface JoinAttempt {
  generation: number;
  scope: VoiceScope;
  roomId: string;
  room: Room | null;
}

function stillWanted(a: JoinAttempt): boolean {
  return a.generation === joinGeneration && (a.room === null || runtime.currentRoom === a.room);
}

const roomLost = (a: JoinAttempt) => a.room !== null && a.room.state === ConnectionState.Disconnected;

/** After every wait of a join: stop when it was called off, fail when its room ended meanwhile. */
function checkpoint(a: JoinAttempt): void {
  if (!stillWanted(a)) throw new Error("join called off");
  if (roomLost(a)) throw new Error("media connection ended during the join");
}

/** Sends a REST leave, queued when it fails. */
const tellServiceLeft = (scope: VoiceScope, roomId: string): Promise<void> =>
  sendVoiceLeave(scope, roomId).catch(() => pendingLeaves().enqueue(scope, roomId));

/** Microphone during a join: publish if allowed, else listen only; a failure keeps the session. */
async function joinMicrophone(a: JoinAttempt, room: Room): Promise<void> {
  const me = room.localParticipant.identity;
  if (!store().canPublishMicrophone) {
    store().setMuted(true);
    store().updateParticipant(me, { isMuted: true, isSpeaking: false });
    toast.info(t("voice.service.joinNoSpeak"));
    return;
  }
  let raw: LocalAudioTrack | null = null;
  try {
    raw = await acquireMicrophone();
    checkpoint(a);
    runtime.currentLocalAudioTrack = raw;
    await publishPipeline(room);
    checkpoint(a);
    await refreshMicrophonePipeline();
    checkpoint(a);
    // From here mute, deafen and push-to-talk act on the published track directly.
    runtime.joiningRoom = null;
    await syncMicrophone();
    checkpoint(a);
    refreshParticipantAudioState(room.localParticipant);
    startLocalSpeakingMonitor();
  } catch (error) {
    if (!stillWanted(a) || roomLost(a)) {
      // Whoever ended the join owns the clean-up; a capture it never saw is ours to stop.
      raw?.stop();
      throw error;
    }
    console.warn("[voice] microphone could not be enabled", error);
    await stopMicrophoneTracks(room);
    checkpoint(a);
    store().setMuted(true);
    store().updateParticipant(me, { isMuted: true, isSpeaking: false });
    toast.info(t("voice.service.joinMicFailed"));
  }
}

async function connectSession(a: JoinAttempt, ticket: VoiceJoinTicket, room: Room): Promise<void> {
  const { scope, roomId } = a;
  a.room = room;
  runtime.currentRoom = room;
  runtime.joiningRoom = room;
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
  checkpoint(a);
  await applyOutputDevice(room, "apply");
  checkpoint(a);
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
  await joinMicrophone(a, room);
  for (const p of room.remoteParticipants.values()) adoptRemoteParticipant(room, p);
  refreshScreenShares(room);
  refreshCameraTracks(room);
  playVoiceSound("join");
}

/** The join failed while it was still wanted: everything back to idle, the service told, one toast. */
async function failJoin(a: JoinAttempt, error: unknown): Promise<string> {
  console.warn("[voice] join failed", error);
  const room = runtime.currentRoom;
  runtime.currentRoom = null;
  runtime.joiningRoom = null;
  disposeLocalSpeakingMonitor();
  const stopping = stopMicrophoneTracks(room);
  detachAllRemoteAudio(room);
  tearDownChain();
  resetMicrophoneIntent();
  removeResumeMarker();
  store().resetConnection();
  const text = t(SCOPES[a.scope].failure);
  toast.error(text);
  await stopping;
  if (room) await room.disconnect().catch(() => undefined);
  await tellServiceLeft(a.scope, a.roomId);
  return text;
}

/** A join called off by a later join or a leave: it drops its own room and says nothing. */
async function dropCalledOffJoin(a: JoinAttempt, joined: boolean, error: unknown): Promise<void> {
  console.warn("[voice] overtaken join ended", error);
  if (a.room) {
    if (runtime.joiningRoom === a.room) runtime.joiningRoom = null;
    if (runtime.currentRoom !== a.room) await a.room.disconnect().catch(() => undefined);
    return;
  }
  // The service counted this join. Once its room existed the session showed it
  // and the overtaking leave told the service; before that only we can.
  const wanted = wantedRoom?.scope === a.scope && wantedRoom.roomId === a.roomId;
  if (joined && !wanted) await holdJoinsUntil(tellServiceLeft(a.scope, a.roomId));
}

/**
 * Joins a voice channel or a conversation call. Resolves to null, or to the
 * failure text that has already been shown.
 */
async function join(scope: VoiceScope, roomId: string): Promise<string | null> {
  if (isActive(scope, roomId)) return null;
  if (runtime.currentRoom || store().connecting) await leaveActiveVoiceSession({ playSound: false });
  await leavesInFlight;
  const a: JoinAttempt = { generation: ++joinGeneration, scope, roomId, room: null };
  wantedRoom = { scope, roomId };
  store().setConnecting(true);
  store().setConnectionQuality("unknown");
  let joined = false;
  try {
    const ticket = await SCOPES[scope].join(roomId);
    joined = true;
    checkpoint(a);
    await connectSession(a, ticket, new Room({ dynacast: true, webAudioMix: true }));
    return null;
  } catch (error) {
    if (stillWanted(a)) return await holdJoinsUntil(failJoin(a, error));
    await dropCalledOffJoin(a, joined, error);
    return null;
  } finally {
    if (a.room && runtime.joiningRoom === a.room) runtime.joiningRoom = null;
    if (a.generation === joinGeneration) store().setConnecting(false);
  }
}

export const joinVoiceChannel = (channelId: string) => join("channel", channelId);
export const joinConversationVoice = (conversationId: string) => join("conversation", conversationId);

export function leaveActiveVoiceSession(options: { playSound?: boolean } = {}): Promise<void> {
  return holdJoinsUntil(leave(options));
}

async function leave({ playSound = true }: { playSound?: boolean }): Promise<void> {
  const { activeScope, activeChannelId, activeConversationId } = store();
  // A join still on its way is called off: it sees the new number and only drops its own room.
  joinGeneration++;
  wantedRoom = null;
  runtime.joiningRoom = null;
  disposeLocalSpeakingMonitor();
  const room = runtime.currentRoom;
  if (room && playSound) playVoiceSound("leave");
  // Forgotten first, so the room's own disconnect event and the late steps of
  // a join find nothing to act on; everything local is undone before the first wait.
  runtime.currentRoom = null;
  const stopping = stopMicrophoneTracks(room);
  detachAllRemoteAudio(room);
  tearDownChain();
  resetMicrophoneIntent();
  removeResumeMarker();
  store().resetConnection();
  if (room) await stopScreenShare({ room, silent: true });
  await stopping;
  if (room) await room.disconnect().catch(() => undefined);
  const target: [VoiceScope, string] | null =
    activeScope === "channel" && activeChannelId
      ? ["channel", activeChannelId]
      : activeScope === "conversation" && activeConversationId
        ? ["conversation", activeConversationId]
        : null;
  if (target) await tellServiceLeft(...target);
  void pendingLeaves().flush();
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
