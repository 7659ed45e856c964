import { create } from "zustand";
import type { SettingsTab } from "../userSettings/tabs";

/** The app-wide dialogs that several places open (rail, empty workspace, sidebar header). */
export type OpenDialog =
  | { kind: "createServer" }
  | { kind: "invite"; serverId: string }
  | { kind: "serverSettings"; serverId: string }
  | { kind: "serverManage"; serverId: string; mode: "leave" | "delete"; from: "rail" | "sidebar" }
  | { kind: "userSettings"; tab?: SettingsTab };

interface DialogState {
  dialog: OpenDialog | null;
  open(dialog: OpenDialog): void;
  close(): void;
}

export const useDialogStore = create<DialogState>()((set) => ({
  dialog: null,
  open: (dialog) => set({ dialog }),
  close: () => set({ dialog: null }),
}));
