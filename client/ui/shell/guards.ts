/**
 * Window-wide guards installed before the first render: no browser context
 * menu outside text fields, and none of the reload, view-source or developer
 * tool keys, which would tear down a desktop app's state.
 */

function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.isContentEditable;
}

/** True for the keys the app swallows. */
export function isBlockedShortcut(e: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">): boolean {
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const mod = e.ctrlKey || e.metaKey;
  if (key === "F5" || key === "F12") return true;
  if (mod && !e.shiftKey && !e.altKey && (key === "r" || key === "u")) return true;
  if (e.metaKey && e.altKey && key === "i") return true;
  if (e.ctrlKey && e.shiftKey && (key === "i" || key === "j")) return true;
  return false;
}

export function installWindowGuards(target: Window = window): () => void {
  const onContextMenu = (e: MouseEvent) => {
    if (!isEditable(e.target)) e.preventDefault();
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (isBlockedShortcut(e)) e.preventDefault();
  };
  target.addEventListener("contextmenu", onContextMenu);
  target.addEventListener("keydown", onKeyDown, true);
  return () => {
    target.removeEventListener("contextmenu", onContextMenu);
    target.removeEventListener("keydown", onKeyDown, true);
  };
}
