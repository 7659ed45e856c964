import { create } from "zustand";
import { conversationSortTime } from "../../core/records/rules";
import type { ConversationSummary } from "../../core/records/types";
import { useAuthStore } from "../../core/session/authStore";

interface HiddenState {
  /** Conversation id to the activity time it was hidden at. */
  hiddenAt: Readonly<Record<string, number>>;
  hide(summary: ConversationSummary): void;
  reset(): void;
}

/** Conversations closed from the inbox for this run; the service keeps them, so nothing is lost. */
export const useHiddenConversations = create<HiddenState>()((set) => ({
  hiddenAt: {},
  hide: (summary) => set((s) => ({ hiddenAt: { ...s.hiddenAt, [summary.id]: conversationSortTime(summary) } })),
  reset: () => set({ hiddenAt: {} }),
}));

useAuthStore.subscribe((state, previous) => {
  if (previous.user && !state.user) useHiddenConversations.getState().reset();
});
