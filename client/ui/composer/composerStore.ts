import { create } from "zustand";
import { checkAttachments, type AttachmentUpload } from "../../core/api/attachments";
import { useChannelMessageStore } from "../../core/messages/channelMessageStore";
import type { Message } from "../../core/records/types";
import { useAuthStore } from "../../core/session/authStore";
import { toast } from "../../core/toast/toastStore";
import { EMPTY_VALUE, type EditorValue } from "./mentions";

/** One file waiting in the composer; `upload` carries its state and, once uploaded, its key. */
export interface ComposerAttachment {
  id: string;
  /** A local object address for images, released when the entry goes. */
  previewUrl: string | null;
  upload: AttachmentUpload;
}

export interface ComposerState {
  /** Per channel: what the user was writing, kept while they look elsewhere. */
  drafts: Readonly<Record<string, EditorValue>>;
  attachments: Readonly<Record<string, readonly ComposerAttachment[]>>;
  /** Per channel: when slowmode lets the user send again (epoch ms). */
  slowmodeUntil: Readonly<Record<string, number>>;
  setSlowmodeUntil(channelId: string, until: number): void;
  setDraft(channelId: string, value: EditorValue): void;
  /** Checks and adds files (file chooser, paste, drop on the channel view); refused ones are toasted. */
  addFiles(channelId: string, files: readonly File[]): void;
  removeAttachment(channelId: string, id: string): void;
  setAttachments(channelId: string, items: readonly ComposerAttachment[]): void;
  clearAttachments(channelId: string): void;
  /** The reply target lives in the channel message store; these reach it from views. */
  replyTarget(channelId: string): Message | null;
  setReplyTarget(channelId: string, message: Message | null): void;
  reset(): void;
}

const NO_ATTACHMENTS: readonly ComposerAttachment[] = [];

function release(items: readonly ComposerAttachment[] | undefined): void {
  for (const item of items ?? []) if (item.previewUrl) URL.revokeObjectURL(item.previewUrl);
}

function newEntry(file: File): ComposerAttachment {
  const previewUrl = file.type.startsWith("image/") && typeof URL.createObjectURL === "function" ? URL.createObjectURL(file) : null;
  return { id: crypto.randomUUID(), previewUrl, upload: { state: "pending", file } };
}

export const useComposerStore = create<ComposerState>()((set, get) => ({
  drafts: {},
  attachments: {},
  slowmodeUntil: {},
  setSlowmodeUntil: (channelId, until) => set((s) => ({ slowmodeUntil: { ...s.slowmodeUntil, [channelId]: until } })),
  setDraft: (channelId, value) => set((s) => ({ drafts: { ...s.drafts, [channelId]: value } })),
  addFiles: (channelId, files) => {
    const current = get().attachments[channelId] ?? NO_ATTACHMENTS;
    const { accepted, rejectedText } = checkAttachments(files, current.length);
    if (rejectedText) toast.error(rejectedText);
    if (accepted.length === 0) return;
    set((s) => ({ attachments: { ...s.attachments, [channelId]: [...(s.attachments[channelId] ?? []), ...accepted.map(newEntry)] } }));
  },
  removeAttachment: (channelId, id) =>
    set((s) => {
      const list = s.attachments[channelId] ?? NO_ATTACHMENTS;
      release(list.filter((a) => a.id === id));
      return { attachments: { ...s.attachments, [channelId]: list.filter((a) => a.id !== id) } };
    }),
  setAttachments: (channelId, items) => set((s) => ({ attachments: { ...s.attachments, [channelId]: items } })),
  clearAttachments: (channelId) =>
    set((s) => {
      if (!s.attachments[channelId]?.length) return s;
      release(s.attachments[channelId]);
      return { attachments: { ...s.attachments, [channelId]: NO_ATTACHMENTS } };
    }),
  replyTarget: (channelId) => useChannelMessageStore.getState().replyTargets[channelId] ?? null,
  setReplyTarget: (channelId, message) => {
    const store = useChannelMessageStore.getState();
    if (message) store.setReplyTarget(channelId, message);
    else store.clearReplyTarget(channelId);
  },
  reset: () => {
    for (const list of Object.values(get().attachments)) release(list);
    set({ drafts: {}, attachments: {}, slowmodeUntil: {} });
  },
}));

/** The channel's attachments, a stable empty list when none. */
export function useChannelAttachments(channelId: string): readonly ComposerAttachment[] {
  return useComposerStore((s) => s.attachments[channelId] ?? NO_ATTACHMENTS);
}

export function useChannelDraft(channelId: string): EditorValue {
  return useComposerStore((s) => s.drafts[channelId] ?? EMPTY_VALUE);
}

/** The reply target of a channel, read where it lives. */
export function useReplyTarget(channelId: string): Message | null {
  return useChannelMessageStore((s) => s.replyTargets[channelId] ?? null);
}

// Drafts and files belong to the signed-in person: signing out drops them.
useAuthStore.subscribe((state, previous) => {
  if (previous.user && !state.user) useComposerStore.getState().reset();
});
