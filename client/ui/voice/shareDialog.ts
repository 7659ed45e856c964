import { create } from "zustand";

/** Whether the stream settings dialog is open; the profile card and the stream view both open it. */
export const useShareDialog = create<{ open: boolean; setOpen(open: boolean): void }>()((set) => ({
  open: false,
  setOpen: (open) => set({ open }),
}));
