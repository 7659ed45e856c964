import { create } from "zustand";

/**
 * A tick per server, advanced whenever the hub says something about that
 * server changed (members, roles, the server itself). Views that keep lists
 * outside the stores (bans, invites, emoji, bindings, logs) reload on it.
 */
interface ServerActivityState {
  ticks: Readonly<Record<string, number>>;
  bump(serverId: string): void;
  reset(): void;
}

export const useServerActivityStore = create<ServerActivityState>()((set) => ({
  ticks: {},
  bump: (serverId) => set((s) => ({ ticks: { ...s.ticks, [serverId]: (s.ticks[serverId] ?? 0) + 1 } })),
  reset: () => set({ ticks: {} }),
}));
