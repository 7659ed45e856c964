import { create } from "zustand";
import { changedOr } from "../state/patch";

export type RealtimeStatus = "disconnected" | "connecting" | "connected" | "error";

export interface TypingEntry {
  channelId: string;
  userId: string;
  username: string;
  displayName: string;
}

export interface RealtimeState {
  status: RealtimeStatus;
  latencyMs: number | null;
  /** Scope id (channel or conversation) to who is typing there, in arrival order. */
  typing: Readonly<Record<string, readonly TypingEntry[]>>;
  setStatus(status: RealtimeStatus): void;
  setLatency(ms: number | null): void;
  setTyping(scopeId: string, entry: TypingEntry): void;
  clearTyping(scopeId: string, userId: string): void;
  reset(): void;
}

export const useRealtimeStore = create<RealtimeState>()((set) => ({
  status: "disconnected",
  latencyMs: null,
  typing: {},
  setStatus: (status) => set((s) => changedOr(s, { status })),
  setLatency: (latencyMs) => set((s) => changedOr(s, { latencyMs })),
  setTyping: (scopeId, entry) =>
    set((s) => {
      const others = (s.typing[scopeId] ?? []).filter((e) => e.userId !== entry.userId);
      return { typing: { ...s.typing, [scopeId]: [...others, entry] } };
    }),
  clearTyping: (scopeId, userId) =>
    set((s) => {
      const list = s.typing[scopeId];
      if (!list?.some((e) => e.userId === userId)) return s;
      return { typing: { ...s.typing, [scopeId]: list.filter((e) => e.userId !== userId) } };
    }),
  reset: () => set({ status: "disconnected", latencyMs: null, typing: {} }),
}));
