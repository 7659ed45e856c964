import { create } from "zustand";
import { isWebUrl } from "../../../core/host/commands";

export interface PendingLink {
  title: string | null;
  url: string;
  host: string;
}

interface ExternalLinkState {
  pendingLink: PendingLink | null;
  request(url: string, title?: string | null): void;
  clear(): void;
}

/** A web link waiting for the user's confirmation before it leaves the app. */
export const useExternalLinkStore = create<ExternalLinkState>()((set) => ({
  pendingLink: null,
  request(url, title) {
    if (!isWebUrl(url)) return;
    const trimmed = (title ?? "").trim();
    const host = new URL(url).hostname.replace(/^www\./i, "");
    set({ pendingLink: { url, title: trimmed === "" ? null : trimmed, host } });
  },
  clear: () => set({ pendingLink: null }),
}));

/** Any view that shows a web link asks through this. */
export const requestExternalLink = (url: string, title?: string | null) => useExternalLinkStore.getState().request(url, title);
