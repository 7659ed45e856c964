import { createContext, useContext } from "react";
import { create } from "zustand";
import { useConversationStore } from "../../../core/conversations/conversationStore";
import { useChannelMessageStore } from "../../../core/messages/channelMessageStore";
import type { Scope } from "../../../core/messages/messageActions";
import type { Message, Reaction } from "../../../core/records/types";
import type { EditorValue } from "../../composer/mentions";

/** What the rows of one open channel may do, computed once per view. */
export interface TimelineScope {
  /** Where the rows' messages live: reactions, reports and lookups go there. */
  target: Scope;
  /** Empty for a conversation: no server, no server emoji or mention names. */
  serverId: string;
  channelId: string;
  meId: string | null;
  canManageMessages: boolean;
  canReact: boolean;
  canManageReactions: boolean;
}

export const TimelineScopeContext = createContext<TimelineScope | null>(null);

export function useTimelineScope(): TimelineScope {
  const scope = useContext(TimelineScopeContext);
  if (!scope) throw new Error("timeline rows need a TimelineScopeContext");
  return scope;
}

/** One message of the scope's list, from whichever store holds it. */
export function useScopeMessage(target: Scope, messageId: string | null): Message | undefined {
  const inChannel = useChannelMessageStore((s) =>
    target.kind === "channel" && messageId ? s.messages[target.id]?.find((m) => m.id === messageId) : undefined,
  );
  const inConversation = useConversationStore((s) =>
    target.kind === "conversation" && messageId ? s.messages[target.id]?.find((m) => m.id === messageId) : undefined,
  );
  return inChannel ?? inConversation;
}

export type TimelineDialog =
  | { kind: "report"; message: Message }
  | { kind: "forward"; message: Message }
  | { kind: "history"; message: Message }
  | { kind: "reactionDetails"; message: Message; reaction: Reaction }
  | { kind: "image"; url: string | null; resolve: (() => Promise<string>) | null; name: string; size: number | null; saveName: string };

interface TimelineUiState {
  /** The row being edited inline; its hover actions hide. */
  editingId: string | null;
  /**
   * The text typed into the inline edit so far. It lives here, not in the
   * row, so a row scrolled out of the rendered range and back keeps it.
   */
  editDraft: EditorValue | null;
  /** The row whose reaction picker is open, with the button it opened from. */
  picker: { messageId: string; anchor: DOMRect } | null;
  dialog: TimelineDialog | null;
  startEdit(id: string | null): void;
  setEditDraft(value: EditorValue): void;
  openPicker(messageId: string, anchor: DOMRect): void;
  closePicker(): void;
  openDialog(dialog: TimelineDialog): void;
  closeDialog(): void;
  reset(): void;
}

/** View state of the open channel's timeline: inline edit, reaction picker and dialogs. */
export const useTimelineUi = create<TimelineUiState>()((set) => ({
  editingId: null,
  editDraft: null,
  picker: null,
  dialog: null,
  startEdit: (editingId) => set({ editingId, editDraft: null }),
  setEditDraft: (editDraft) => set({ editDraft }),
  openPicker: (messageId, anchor) => set({ picker: { messageId, anchor } }),
  closePicker: () => set({ picker: null }),
  openDialog: (dialog) => set({ dialog, picker: null }),
  closeDialog: () => set({ dialog: null }),
  reset: () => set({ editingId: null, editDraft: null, picker: null, dialog: null }),
}));
