import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";

export const THEMES = ["amber", "mercan", "zumrut", "gece", "mor", "gunisigi"] as const;
export const PERFORMANCE_MODES = ["tam", "dengeli", "performans"] as const;
export const LOCALE_PREFERENCES = ["system", "en", "tr"] as const;
export const VOICE_ACTIVATION_MODES = ["open-mic", "push-to-talk"] as const;

export type Theme = (typeof THEMES)[number];
export type PerformanceMode = (typeof PERFORMANCE_MODES)[number];
export type LocalePreference = (typeof LOCALE_PREFERENCES)[number];
export type VoiceActivationMode = (typeof VOICE_ACTIVATION_MODES)[number];
export type PushToTalkRegistrationStatus = "idle" | "registering" | "registered" | "unsupported" | "error";

export const SETTINGS_STORAGE_KEY = "vesmoro-settings";
export const SETTINGS_VERSION = 1;
export const DEFAULT_PUSH_TO_TALK_SHORTCUT = "Alt+Shift+V";
/** The volume at which a member plays unchanged; it is never stored. */
export const NEUTRAL_MEMBER_VOLUME = 100;

/** The settings that survive a restart. */
export interface PersistedSettings {
  theme: Theme;
  localePreference: LocalePreference;
  micDeviceId: string | null;
  outputDeviceId: string | null;
  noiseSuppressionEnabled: boolean;
  echoCancellationEnabled: boolean;
  autoGainControlEnabled: boolean;
  inputGain: number;
  outputVolume: number;
  roomSoundEffectsVolume: number;
  localMutedUsersByServer: Record<string, string[]>;
  memberVolumesByServer: Record<string, Record<string, number>>;
  voiceActivationMode: VoiceActivationMode;
  pushToTalkShortcut: string;
}

export interface SettingsValues extends PersistedSettings {
  performanceMode: PerformanceMode;
  pushToTalkRegistrationStatus: PushToTalkRegistrationStatus;
  pushToTalkRegistrationError: string | null;
}

export interface SettingsActions {
  setTheme(theme: Theme): void;
  setPerformanceMode(mode: PerformanceMode): void;
  setLocalePreference(preference: LocalePreference): void;
  setMicDeviceId(id: string | null): void;
  setOutputDeviceId(id: string | null): void;
  setNoiseSuppressionEnabled(enabled: boolean): void;
  setEchoCancellationEnabled(enabled: boolean): void;
  setAutoGainControlEnabled(enabled: boolean): void;
  setInputGain(value: number): void;
  setOutputVolume(value: number): void;
  setRoomSoundEffectsVolume(value: number): void;
  setMemberVolume(serverId: string, userId: string, value: number): void;
  setMemberLocallyMuted(serverId: string, userId: string, muted: boolean): void;
  setVoiceActivationMode(mode: VoiceActivationMode): void;
  setPushToTalkShortcut(shortcut: string): void;
  setPushToTalkRegistrationState(status: PushToTalkRegistrationStatus, error?: string | null): void;
}

export type SettingsState = SettingsValues & SettingsActions;

export const DEFAULT_PERSISTED_SETTINGS: PersistedSettings = {
  theme: "amber",
  localePreference: "system",
  micDeviceId: null,
  outputDeviceId: null,
  noiseSuppressionEnabled: true,
  echoCancellationEnabled: true,
  autoGainControlEnabled: true,
  inputGain: 100,
  outputVolume: 100,
  roomSoundEffectsVolume: 50,
  localMutedUsersByServer: {},
  memberVolumesByServer: {},
  voiceActivationMode: "open-mic",
  pushToTalkShortcut: DEFAULT_PUSH_TO_TALK_SHORTCUT,
};

export const DEFAULT_SETTINGS: SettingsValues = {
  ...DEFAULT_PERSISTED_SETTINGS,
  performanceMode: "tam",
  pushToTalkRegistrationStatus: "idle",
  pushToTalkRegistrationError: null,
};

const PERSISTED_KEYS = Object.keys(DEFAULT_PERSISTED_SETTINGS) as Array<keyof PersistedSettings>;

function clampPercent(value: number, max: number, fallback: number): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(0, Math.round(value)));
}

/** Room sound effects: whole percent 0..100; anything not a number is the default 50. */
export function normalizeRoomSoundEffectsVolume(value: number): number {
  return clampPercent(value, 100, 50);
}

/** A member's volume: whole percent 0..200; anything not a number is the neutral 100. */
export function normalizeMemberVolume(value: number): number {
  return clampPercent(value, 200, NEUTRAL_MEMBER_VOLUME);
}

export function withMemberVolume(
  volumes: PersistedSettings["memberVolumesByServer"],
  serverId: string,
  userId: string,
  value: number,
): PersistedSettings["memberVolumesByServer"] {
  const volume = normalizeMemberVolume(value);
  const server = { ...(volumes[serverId] ?? {}) };
  if (volume === NEUTRAL_MEMBER_VOLUME) delete server[userId];
  else server[userId] = volume;
  const next = { ...volumes };
  if (Object.keys(server).length === 0) delete next[serverId];
  else next[serverId] = server;
  return next;
}

export function withMemberLocallyMuted(
  muted: PersistedSettings["localMutedUsersByServer"],
  serverId: string,
  userId: string,
  isMuted: boolean,
): PersistedSettings["localMutedUsersByServer"] {
  const current = muted[serverId] ?? [];
  const list = isMuted
    ? current.includes(userId)
      ? current
      : [...current, userId]
    : current.filter((id) => id !== userId);
  const next = { ...muted };
  if (list.length === 0) delete next[serverId];
  else next[serverId] = list;
  return next;
}

/**
 * Upgrades a stored state of another version: defaults first, the stored
 * values over them. Stores older than version 1 come back with automatic gain
 * control on, whatever they held.
 */
export function migrateSettings(stored: unknown, version: number): PersistedSettings {
  const state = { ...DEFAULT_PERSISTED_SETTINGS, ...(isRecord(stored) ? stored : {}) } as PersistedSettings;
  if (version < 1) state.autoGainControlEnabled = true;
  return state;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const ENUMS: Partial<Record<keyof PersistedSettings, readonly string[]>> = {
  theme: THEMES,
  localePreference: LOCALE_PREFERENCES,
  voiceActivationMode: VOICE_ACTIVATION_MODES,
};

/**
 * Lays stored values over the defaults one level deep. A value of the wrong
 * kind (hand-edited or damaged storage) keeps the default instead of breaking
 * the screens that read it.
 */
export function mergeStoredSettings(stored: unknown, current: SettingsState): SettingsState {
  if (!isRecord(stored)) return current;
  const next: Record<string, unknown> = { ...current };
  for (const key of PERSISTED_KEYS) {
    if (!(key in stored)) continue;
    const value = stored[key];
    const fallback = DEFAULT_PERSISTED_SETTINGS[key];
    const allowed = ENUMS[key];
    if (allowed) {
      if (typeof value === "string" && allowed.includes(value)) next[key] = value;
    } else if (fallback === null) {
      if (value === null || typeof value === "string") next[key] = value;
    } else if (isRecord(fallback)) {
      if (isRecord(value)) next[key] = value;
    } else if (typeof value === typeof fallback) {
      next[key] = value;
    }
  }
  return next as unknown as SettingsState;
}

function persistedSubset(state: SettingsState): PersistedSettings {
  const subset = {} as Record<string, unknown>;
  for (const key of PERSISTED_KEYS) subset[key] = state[key];
  return subset as unknown as PersistedSettings;
}

export const useSettingsStore = create<SettingsState>()(
  persist(
    (set) => ({
      ...DEFAULT_SETTINGS,
      setTheme: (theme) => set({ theme }),
      setPerformanceMode: (performanceMode) => set({ performanceMode }),
      setLocalePreference: (localePreference) => set({ localePreference }),
      setMicDeviceId: (micDeviceId) => set({ micDeviceId }),
      setOutputDeviceId: (outputDeviceId) => set({ outputDeviceId }),
      setNoiseSuppressionEnabled: (noiseSuppressionEnabled) => set({ noiseSuppressionEnabled }),
      setEchoCancellationEnabled: (echoCancellationEnabled) => set({ echoCancellationEnabled }),
      setAutoGainControlEnabled: (autoGainControlEnabled) => set({ autoGainControlEnabled }),
      setInputGain: (inputGain) => set({ inputGain }),
      setOutputVolume: (outputVolume) => set({ outputVolume }),
      setRoomSoundEffectsVolume: (value) => set({ roomSoundEffectsVolume: normalizeRoomSoundEffectsVolume(value) }),
      setMemberVolume: (serverId, userId, value) =>
        set((state) => ({ memberVolumesByServer: withMemberVolume(state.memberVolumesByServer, serverId, userId, value) })),
      setMemberLocallyMuted: (serverId, userId, muted) =>
        set((state) => ({
          localMutedUsersByServer: withMemberLocallyMuted(state.localMutedUsersByServer, serverId, userId, muted),
        })),
      setVoiceActivationMode: (voiceActivationMode) => set({ voiceActivationMode }),
      setPushToTalkShortcut: (pushToTalkShortcut) => set({ pushToTalkShortcut }),
      setPushToTalkRegistrationState: (pushToTalkRegistrationStatus, error = null) =>
        set({ pushToTalkRegistrationStatus, pushToTalkRegistrationError: error }),
    }),
    {
      name: SETTINGS_STORAGE_KEY,
      version: SETTINGS_VERSION,
      storage: createJSONStorage(() => localStorage),
      partialize: persistedSubset,
      migrate: migrateSettings,
      merge: mergeStoredSettings,
    },
  ),
);

/** A member's playback volume in a server: the stored value, else neutral. */
export function memberVolume(state: SettingsValues, serverId: string, userId: string): number {
  return state.memberVolumesByServer[serverId]?.[userId] ?? NEUTRAL_MEMBER_VOLUME;
}

export function isMemberLocallyMuted(state: SettingsValues, serverId: string, userId: string): boolean {
  return state.localMutedUsersByServer[serverId]?.includes(userId) ?? false;
}

/** `tam` yields to the system's reduced-motion request; other modes stand as chosen. */
export function effectivePerformanceMode(mode: PerformanceMode, prefersReducedMotion: boolean): PerformanceMode {
  return mode === "tam" && prefersReducedMotion ? "dengeli" : mode;
}

export function systemPrefersReducedMotion(): boolean {
  return typeof window !== "undefined" && typeof window.matchMedia === "function"
    ? window.matchMedia("(prefers-reduced-motion: reduce)").matches
    : false;
}
