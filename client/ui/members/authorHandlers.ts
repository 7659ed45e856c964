import type { MouseEvent } from "react";
import { rectOf, useMemberOverlays } from "./memberOverlays";

/**
 * A message's avatar and author name: a click opens the author's popout, a
 * right-click their member menu, both for the message's server.
 */
export function authorHandlers(serverId: string, userId: string) {
  return {
    onClick: (e: MouseEvent<HTMLElement>) =>
      useMemberOverlays.getState().openPopout({ serverId, userId, anchor: rectOf(e.currentTarget), source: "message-author" }),
    onContextMenu: (e: MouseEvent<HTMLElement>) => {
      e.preventDefault();
      e.stopPropagation();
      useMemberOverlays.getState().openMenu({ serverId, userId, x: e.clientX, y: e.clientY, source: "message-author" });
    },
  };
}

/** A user mention in a message of the server: a click opens that member's popout beside the pill. */
export function mentionOpener(serverId: string) {
  return (userId: string, pill: HTMLElement) =>
    useMemberOverlays.getState().openPopout({ serverId, userId, anchor: rectOf(pill), source: "message-mention" });
}
