import { create } from "zustand";
import type { VoiceParticipant } from "../records/types";
import { setKey, type IdMap } from "../state/patch";
import type { VoiceStateEvent } from "./voiceLink";

/** One entry of any participant list, always with exactly these fields. */
export interface LiveParticipant {
  userId: string;
  displayName: string;
  avatarUrl: string | null;
  isMuted: boolean;
  isSpeaking: boolean;
  isScreenSharing: boolean;
  screenShareLabel: string | null;
}

export type VoiceScope = "channel" | "conversation";

export type ConnectionQuality = "excellent" | "good" | "poor" | "lost" | "unknown";

export type ScreenShareResolution = "720p" | "900p" | "1080p";
export type ScreenShareContentHint = "text" | "detail" | "motion";

/** Options for the next screen share; back to the defaults whenever the session ends. */
export interface ScreenSharePreferences {
  resolution: ScreenShareResolution;
  frameRate: 30 | 60;
  includeAudio: boolean;
  contentHint: ScreenShareContentHint;
}

export const DEFAULT_SCREEN_SHARE_PREFERENCES: ScreenSharePreferences = {
  resolution: "1080p",
  frameRate: 30,
  includeAudio: false,
  contentHint: "text",
};

/** One screen share in the room. Tracks are plain media tracks: a view puts them in a MediaStream. */
export interface ScreenShareEntry {
  userId: string;
  displayName: string;
  /** "{surface} share", already localised. */
  label: string;
  surfaceLabel: string;
  isLocal: boolean;
  videoTrack: MediaStreamTrack | null;
  audioTrack: MediaStreamTrack | null;
}

/** One camera video in the room. */
export interface CameraEntry {
  userId: string;
  isLocal: boolean;
  videoTrack: MediaStreamTrack | null;
}

type Incoming = VoiceParticipant & Partial<LiveParticipant>;

/** Who is where in voice. The media side writes the live fields; the hub and REST write the lists. */
export interface VoiceState {
  activeScope: VoiceScope | null;
  activeChannelId: string | null;
  activeConversationId: string | null;
  participants: readonly LiveParticipant[];
  channelParticipants: IdMap<readonly LiveParticipant[]>;
  conversationParticipants: IdMap<readonly LiveParticipant[]>;
  /** The local microphone is not live. */
  isMuted: boolean;
  canPublishMicrophone: boolean;
  canShareScreen: boolean;
  manualMutePreference: boolean;
  pushToTalkPressed: boolean;
  isDeafened: boolean;
  /** A join is in progress. */
  connecting: boolean;
  connectionQuality: ConnectionQuality;
  screenShares: readonly ScreenShareEntry[];
  /** Whose share the centre panel shows; always null or the user of an entry of `screenShares`. */
  activeScreenShareUserId: string | null;
  screenShareStarting: boolean;
  screenSharePreferences: ScreenSharePreferences;
  cameraTracks: readonly CameraEntry[];
  localCameraEnabled: boolean;
  cameraStarting: boolean;

  setActiveChannel(id: string | null): void;
  setActiveConversation(id: string | null): void;
  setParticipants(list: readonly Incoming[]): void;
  setChannelParticipantsSnapshot(ids: readonly string[], lists: Readonly<Record<string, readonly Incoming[]>>): void;
  setConversationParticipantsSnapshot(ids: readonly string[], lists: Readonly<Record<string, readonly Incoming[]>>): void;
  updateUserProfile(userId: string, patch: { displayName?: string; avatarUrl?: string | null }): void;
  updateParticipant(userId: string, patch: Partial<Omit<LiveParticipant, "userId">>): void;
  addParticipant(p: Incoming): void;
  removeParticipant(userId: string): void;
  upsertChannelParticipant(channelId: string, p: Incoming): void;
  removeChannelParticipant(channelId: string, userId: string): void;
  upsertConversationParticipant(conversationId: string, p: Incoming): void;
  removeConversationParticipant(conversationId: string, userId: string): void;
  setMuted(value: boolean): void;
  setManualMutePreference(value: boolean): void;
  setPushToTalkPressed(pressed: boolean): void;
  setDeafened(value: boolean): void;
  setConnecting(value: boolean): void;
  setConnectionQuality(value: ConnectionQuality): void;
  setSessionPublishCapabilities(caps: { canPublishMicrophone: boolean; canShareScreen: boolean }): void;
  setScreenShares(list: readonly ScreenShareEntry[]): void;
  setActiveScreenShare(userId: string | null): void;
  setScreenShareStarting(value: boolean): void;
  setScreenSharePreferences(value: ScreenSharePreferences): void;
  setCameraTracks(list: readonly CameraEntry[]): void;
  setLocalCameraEnabled(value: boolean): void;
  setCameraStarting(value: boolean): void;
  /** A hub join or leave, for a channel or a conversation. */
  applyVoiceStateChanged(scope: VoiceScope, event: VoiceStateEvent): void;
  resetConnection(): void;
  resetAll(): void;
}

export function normalise(p: Incoming): LiveParticipant {
  return {
    userId: p.userId,
    displayName: p.displayName || p.userId,
    avatarUrl: p.avatarUrl ?? null,
    isMuted: p.isMuted === true,
    isSpeaking: p.isSpeaking === true,
    isScreenSharing: p.isScreenSharing === true,
    screenShareLabel: p.screenShareLabel ?? null,
  };
}

const without = (list: readonly LiveParticipant[] | undefined, userId: string) => (list ?? []).filter((p) => p.userId !== userId);
const upsert = (list: readonly LiveParticipant[] | undefined, p: Incoming) => [...without(list, p.userId), normalise(p)];

const CONNECTION = {
  activeScope: null,
  activeChannelId: null,
  activeConversationId: null,
  participants: [],
  isMuted: false,
  canPublishMicrophone: false,
  canShareScreen: false,
  manualMutePreference: false,
  pushToTalkPressed: false,
  isDeafened: false,
  connecting: false,
  connectionQuality: "unknown" as ConnectionQuality,
  screenShares: [] as readonly ScreenShareEntry[],
  activeScreenShareUserId: null,
  screenShareStarting: false,
  screenSharePreferences: DEFAULT_SCREEN_SHARE_PREFERENCES,
  cameraTracks: [] as readonly CameraEntry[],
  localCameraEnabled: false,
  cameraStarting: false,
} satisfies Partial<VoiceState>;

type ListKey = "channelParticipants" | "conversationParticipants";

/** The key and id of the list that mirrors the live session, if any. */
function activeList(s: VoiceState): [ListKey, string] | null {
  if (s.activeScope === "channel" && s.activeChannelId) return ["channelParticipants", s.activeChannelId];
  if (s.activeScope === "conversation" && s.activeConversationId) return ["conversationParticipants", s.activeConversationId];
  return null;
}

function snapshot(map: IdMap<readonly LiveParticipant[]>, ids: readonly string[], lists: Readonly<Record<string, readonly Incoming[]>>) {
  let next = map;
  for (const id of ids) next = setKey(next, id, (lists[id] ?? []).map(normalise));
  return next;
}

export const useVoiceStore = create<VoiceState>()((set, get) => ({
  ...CONNECTION,
  channelParticipants: {},
  conversationParticipants: {},

  setActiveChannel: (id) => set({ activeScope: id === null ? null : "channel", activeChannelId: id, activeConversationId: null }),
  setActiveConversation: (id) => set({ activeScope: id === null ? null : "conversation", activeConversationId: id, activeChannelId: null }),

  setParticipants(list) {
    const participants = list.map(normalise);
    const active = activeList(get());
    set(active ? { participants, [active[0]]: setKey(get()[active[0]], active[1], participants) } : { participants });
  },

  setChannelParticipantsSnapshot: (ids, lists) => set((s) => ({ channelParticipants: snapshot(s.channelParticipants, ids, lists) })),
  setConversationParticipantsSnapshot: (ids, lists) =>
    set((s) => ({ conversationParticipants: snapshot(s.conversationParticipants, ids, lists) })),

  updateUserProfile(userId, patch) {
    const merge = (list: readonly LiveParticipant[]) =>
      list.some((p) => p.userId === userId) ? list.map((p) => (p.userId === userId ? { ...p, ...patch } : p)) : list;
    const mergeAll = (map: IdMap<readonly LiveParticipant[]>) => Object.fromEntries(Object.entries(map).map(([k, v]) => [k, merge(v)]));
    set((s) => ({
      participants: merge(s.participants),
      channelParticipants: mergeAll(s.channelParticipants),
      conversationParticipants: mergeAll(s.conversationParticipants),
      screenShares:
        patch.displayName !== undefined && s.screenShares.some((e) => e.userId === userId)
          ? s.screenShares.map((e) => (e.userId === userId ? { ...e, displayName: patch.displayName! } : e))
          : s.screenShares,
    }));
  },

  updateParticipant(userId, patch) {
    const s = get();
    const merge = (list: readonly LiveParticipant[]) => list.map((p) => (p.userId === userId ? { ...p, ...patch, userId } : p));
    const participants = merge(s.participants);
    const active = activeList(s);
    if (!active) return set({ participants });
    set({ participants, [active[0]]: setKey(s[active[0]], active[1], merge(s[active[0]][active[1]] ?? s.participants)) });
  },

  addParticipant(p) {
    const s = get();
    const active = activeList(s);
    const participants = upsert(s.participants, p);
    set(active ? { participants, [active[0]]: setKey(s[active[0]], active[1], upsert(s[active[0]][active[1]], p)) } : { participants });
  },

  removeParticipant(userId) {
    const s = get();
    const active = activeList(s);
    const update: Partial<VoiceState> = {
      participants: without(s.participants, userId),
      screenShares: s.screenShares.filter((e) => e.userId !== userId),
      activeScreenShareUserId: s.activeScreenShareUserId === userId ? null : s.activeScreenShareUserId,
    };
    if (active) update[active[0]] = setKey(s[active[0]], active[1], without(s[active[0]][active[1]], userId));
    set(update);
  },

  upsertChannelParticipant: (id, p) => set((s) => ({ channelParticipants: setKey(s.channelParticipants, id, upsert(s.channelParticipants[id], p)) })),
  removeChannelParticipant: (id, userId) =>
    set((s) => ({ channelParticipants: setKey(s.channelParticipants, id, without(s.channelParticipants[id], userId)) })),
  upsertConversationParticipant: (id, p) =>
    set((s) => ({ conversationParticipants: setKey(s.conversationParticipants, id, upsert(s.conversationParticipants[id], p)) })),
  removeConversationParticipant: (id, userId) =>
    set((s) => ({ conversationParticipants: setKey(s.conversationParticipants, id, without(s.conversationParticipants[id], userId)) })),

  setMuted: (isMuted) => set({ isMuted }),
  setManualMutePreference: (manualMutePreference) => set({ manualMutePreference }),
  setPushToTalkPressed: (pushToTalkPressed) => set({ pushToTalkPressed }),
  setDeafened: (isDeafened) => set({ isDeafened }),
  setConnecting: (connecting) => set({ connecting }),
  setConnectionQuality: (connectionQuality) => set({ connectionQuality }),
  setSessionPublishCapabilities: ({ canPublishMicrophone, canShareScreen }) => set({ canPublishMicrophone, canShareScreen }),
  setScreenShares: (screenShares) =>
    set((s) => ({
      screenShares,
      activeScreenShareUserId: screenShares.some((e) => e.userId === s.activeScreenShareUserId) ? s.activeScreenShareUserId : null,
    })),
  setActiveScreenShare: (activeScreenShareUserId) => set({ activeScreenShareUserId }),
  setScreenShareStarting: (screenShareStarting) => set({ screenShareStarting }),
  setScreenSharePreferences: (screenSharePreferences) => set({ screenSharePreferences }),
  setCameraTracks: (cameraTracks) =>
    set((s) => ({ cameraTracks, localCameraEnabled: s.localCameraEnabled && cameraTracks.some((e) => e.isLocal) })),
  setLocalCameraEnabled: (localCameraEnabled) => set({ localCameraEnabled }),
  setCameraStarting: (cameraStarting) => set({ cameraStarting }),

  applyVoiceStateChanged(scope, event) {
    if (!event.scopeId || !event.userId) return;
    const s = get();
    const live = scope === "channel" ? s.activeScope === "channel" && s.activeChannelId === event.scopeId : s.activeScope === "conversation" && s.activeConversationId === event.scopeId;
    if (event.action === "joined") {
      const p = { userId: event.userId, displayName: event.displayName || event.userId, avatarUrl: event.avatarUrl ?? null };
      if (scope === "channel") s.upsertChannelParticipant(event.scopeId, p);
      else s.upsertConversationParticipant(event.scopeId, p);
      if (live) get().addParticipant(p);
      return;
    }
    if (scope === "channel") s.removeChannelParticipant(event.scopeId, event.userId);
    else s.removeConversationParticipant(event.scopeId, event.userId);
    if (live) get().removeParticipant(event.userId);
  },

  resetConnection: () => set({ ...CONNECTION }),
  resetAll: () => set({ ...CONNECTION, channelParticipants: {}, conversationParticipants: {} }),
}));

/**
 * Who a view shows in a voice channel: the live list while the session is in
 * that channel, else the channel's snapshot.
 */
export function channelOccupants(s: VoiceState, channelId: string): readonly LiveParticipant[] {
  if (s.activeScope === "channel" && s.activeChannelId === channelId) return s.participants;
  return s.channelParticipants[channelId] ?? EMPTY_LIST;
}

const EMPTY_LIST: readonly LiveParticipant[] = [];
