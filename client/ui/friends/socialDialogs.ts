import { create } from "zustand";

export type SocialDialog = { kind: "newGroup" } | { kind: "addPeople"; conversationId: string } | { kind: "rename"; conversationId: string };

interface SocialDialogState {
  dialog: SocialDialog | null;
  open(dialog: SocialDialog): void;
  close(): void;
}

/** The one group dialog the social screens have open, if any. */
export const useSocialDialogs = create<SocialDialogState>()((set) => ({
  dialog: null,
  open: (dialog) => set({ dialog }),
  close: () => set({ dialog: null }),
}));
