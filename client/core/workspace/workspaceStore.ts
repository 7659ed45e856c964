import { create } from "zustand";
import type { Presence } from "../records/types";
import { changedOr } from "../state/patch";

export interface DirectContact {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: Presence;
  directConversationId: string | null;
  sharedServerIds?: string[];
  sharedServersLabel?: string;
}

export interface WorkspaceState {
  activeWorkspace: "server" | "friends";
  selectedConversationId: string | null;
  selectedDirectContact: DirectContact | null;
  setActiveWorkspace(workspace: "server" | "friends"): void;
  selectConversation(id: string | null): void;
  selectDirectContact(contact: DirectContact | null): void;
  reset(): void;
}

export const useWorkspaceStore = create<WorkspaceState>()((set) => ({
  activeWorkspace: "server",
  selectedConversationId: null,
  selectedDirectContact: null,
  setActiveWorkspace: (activeWorkspace) => set((s) => changedOr(s, { activeWorkspace })),
  // A conversation and a contact without one are never selected together.
  selectConversation: (id) =>
    set((s) => changedOr(s, { selectedConversationId: id, selectedDirectContact: id === null ? s.selectedDirectContact : null })),
  selectDirectContact: (contact) =>
    set((s) => changedOr(s, { selectedDirectContact: contact, selectedConversationId: contact === null ? s.selectedConversationId : null })),
  reset: () => set({ activeWorkspace: "server", selectedConversationId: null, selectedDirectContact: null }),
}));
