import { create } from "zustand";
import { PRESENCE_VALUES, type Presence } from "../records/types";

const KEY = "presencePreference";

/** Presence values in display order, with their colours. */
export const PRESENCE_COLORS: Readonly<Record<Presence, string>> = {
  online: "#7bd3ff",
  idle: "#f6c760",
  dnd: "#ff8f8f",
  offline: "#8e97ab",
};

export function isPresence(value: unknown): value is Presence {
  return PRESENCE_VALUES.includes(value as Presence);
}

/** A missing or unknown stored value reads as online. */
export function readStoredPreference(): Presence {
  try {
    const stored = localStorage.getItem(KEY);
    return isPresence(stored) ? stored : "online";
  } catch {
    return "online";
  }
}

export interface PresenceState {
  preference: Presence;
  setPreference(value: Presence): void;
  reset(): void;
}

export const usePresenceStore = create<PresenceState>()((set) => ({
  preference: readStoredPreference(),
  setPreference: (preference) => {
    try {
      localStorage.setItem(KEY, preference);
    } catch {
      // kept in memory for this run
    }
    set((s) => (s.preference === preference ? s : { preference }));
  },
  reset: () => {
    try {
      localStorage.removeItem(KEY);
    } catch {
      // nothing stored to remove
    }
    set((s) => (s.preference === "online" ? s : { preference: "online" }));
  },
}));
