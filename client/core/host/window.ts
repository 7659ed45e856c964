import { hostBridge, invokeHost, listenHost } from "./bridge";
import { HOST_EVENTS } from "./types";

/**
 * Operations on the host's one window, for the client's own title bar. Outside
 * the host there is no window to drive, so they do nothing.
 */
async function windowOp<T>(operation: string, fallback: T): Promise<T> {
  if (!hostBridge()) return fallback;
  return invokeHost<T>(`plugin:window|${operation}`);
}

export const minimizeWindow = (): Promise<void> => windowOp("minimize", undefined);
export const toggleMaximizeWindow = (): Promise<void> => windowOp("toggle_maximize", undefined);
/** Closing only hides the window; the tray keeps the app running. */
export const closeWindow = (): Promise<void> => windowOp("close", undefined);
export const startWindowDragging = (): Promise<void> => windowOp("start_dragging", undefined);

export async function isWindowMaximized(): Promise<boolean> {
  return (await windowOp<boolean>("is_maximized", false)) === true;
}

export function onWindowResized(handler: () => void): Promise<() => void> {
  return listenHost<unknown>(HOST_EVENTS.windowResized, () => handler());
}
