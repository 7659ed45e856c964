import { create } from "zustand";
import type { Rect } from "./model/placement";

export type PopoutSource = "member-list" | "message-author" | "message-mention";
export type MenuSource = "member-list" | "message-author";
export type ModerationDialogKind = "kick" | "timeout" | "ban";

export interface PopoutRequest {
  serverId: string;
  userId: string;
  anchor: Rect;
  source: PopoutSource;
}
export interface ProfileRequest {
  userId: string;
  serverId?: string;
}
export interface MenuRequest {
  serverId: string;
  userId: string;
  x: number;
  y: number;
  source: MenuSource;
}
export interface ModerationRequest {
  kind: ModerationDialogKind;
  serverId: string;
  userId: string;
}

interface OverlayState {
  popout: PopoutRequest | null;
  profile: ProfileRequest | null;
  menu: MenuRequest | null;
  moderation: ModerationRequest | null;
  openPopout(request: PopoutRequest): void;
  closePopout(): void;
  openProfile(request: ProfileRequest): void;
  closeProfile(): void;
  openMenu(request: MenuRequest): void;
  closeMenu(): void;
  openModeration(request: ModerationRequest): void;
  closeModeration(): void;
  reset(): void;
}

/** What the member surfaces show: each opening replaces the previous one of its kind. */
export const useMemberOverlays = create<OverlayState>()((set) => ({
  popout: null,
  profile: null,
  menu: null,
  moderation: null,
  openPopout: (popout) => set({ popout, menu: null }),
  closePopout: () => set({ popout: null }),
  openProfile: (profile) => set({ profile, menu: null }),
  closeProfile: () => set({ profile: null }),
  openMenu: (menu) => set({ menu, popout: null }),
  closeMenu: () => set({ menu: null }),
  openModeration: (moderation) => set({ moderation, menu: null }),
  closeModeration: () => set({ moderation: null }),
  reset: () => set({ popout: null, profile: null, menu: null, moderation: null }),
}));

export function rectOf(el: Element): Rect {
  const r = el.getBoundingClientRect();
  return { top: r.top, left: r.left, right: r.right, bottom: r.bottom };
}
