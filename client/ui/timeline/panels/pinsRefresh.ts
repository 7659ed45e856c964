import { create } from "zustand";

/** Bumped after every pin change made in this view, so an open pins panel reloads. */
export const usePinsRefresh = create<{ version: number; bump(): void }>()((set) => ({
  version: 0,
  bump: () => set((s) => ({ version: s.version + 1 })),
}));
