/** Sizes the member menu and popout are placed with before (or instead of) measuring them. */
export const MENU_WIDTH = 196;
export const MENU_HEIGHT = 520;
export const AUTHOR_MENU_GUESS = { width: 196, height: 220 };
export const SUBMENU_WIDTH = 260;
export const POPOUT_GUESS = { width: 340, height: 440 };
const MENU_MARGIN = 12;
const POPOUT_MARGIN = 16;
const POPOUT_GAP = 18;

export interface Size {
  width: number;
  height: number;
}
export interface Rect {
  top: number;
  left: number;
  right: number;
  bottom: number;
}

const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(v, hi));

/** A menu at the pointer, kept 12 px inside the window. */
export function menuPosition(x: number, y: number, size: Size, win: Size): { x: number; y: number } {
  return {
    x: clamp(x, MENU_MARGIN, Math.max(MENU_MARGIN, win.width - size.width - MENU_MARGIN)),
    y: clamp(y, MENU_MARGIN, Math.max(MENU_MARGIN, win.height - size.height - MENU_MARGIN)),
  };
}

/** Submenus open to the left when one to the right would pass the window's edge. */
export function submenuOpensLeft(menuLeft: number, winWidth: number): boolean {
  return menuLeft + MENU_WIDTH + SUBMENU_WIDTH > winWidth - MENU_MARGIN;
}

/** The popout beside its anchor: right of it when it fits, else left, always 16 px inside the window. */
export function popoutPosition(anchor: Rect, size: Size, win: Size): { top: number; left: number } {
  const top = clamp(anchor.top - 24, POPOUT_MARGIN, win.height - size.height - POPOUT_MARGIN);
  const right = anchor.right + POPOUT_GAP;
  const left = right + size.width + POPOUT_MARGIN <= win.width ? right : anchor.left - size.width - POPOUT_GAP;
  return { top: Math.max(POPOUT_MARGIN, top), left: clamp(left, POPOUT_MARGIN, Math.max(POPOUT_MARGIN, win.width - size.width - POPOUT_MARGIN)) };
}
