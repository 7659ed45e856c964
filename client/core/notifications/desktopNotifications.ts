/**
 * Desktop notifications: whether the app is in front, the host's notification
 * permission, showing a notification for an arriving item, and bringing the
 * window forward and opening the target when one is clicked.
 */
import { hostBridge, invokeHost, listenHost } from "../host/bridge";
import { registerDesktopNotifier } from "./desktopNotifier";
import {
  ACTION_TYPE_ID,
  desktopRequest,
  OPEN_ACTION_ID,
  targetFromAction,
  type NotificationTargetIds,
} from "./desktopRequest";
import type { NotificationItem } from "./mapNotification";

type OpenTarget = (ids: NotificationTargetIds) => void;

const state = {
  webFocused: true,
  webVisible: true,
  // The host window's flags; null until first read.
  hostFocused: null as boolean | null,
  hostVisible: null as boolean | null,
  hostMinimized: null as boolean | null,
  actionTypeRegistered: false,
  openTarget: null as OpenTarget | null,
  started: false,
};

async function flag(operation: string): Promise<boolean | null> {
  try {
    return (await invokeHost<boolean>(`plugin:window|${operation}`)) === true;
  } catch {
    return null;
  }
}

async function refreshWindowFlags(): Promise<void> {
  if (!hostBridge()) return;
  const [focused, visible, minimized] = await Promise.all([flag("is_focused"), flag("is_visible"), flag("is_minimized")]);
  state.hostFocused = focused ?? state.hostFocused;
  state.hostVisible = visible ?? state.hostVisible;
  state.hostMinimized = minimized ?? state.hostMinimized;
}

function readWebState(): void {
  state.webFocused = document.hasFocus();
  state.webVisible = document.visibilityState === "visible";
}

/** In front: the page has focus and is visible, and the host window is not known to be otherwise. */
export async function isAppInFront(): Promise<boolean> {
  readWebState();
  if (!state.webFocused || !state.webVisible) return false;
  if (!hostBridge()) return true;
  await refreshWindowFlags();
  return state.hostFocused !== false && state.hostVisible !== false && state.hostMinimized !== true;
}

/** Unminimise, show, focus and ask for attention; each step may fail on its own. */
export async function bringToFront(): Promise<void> {
  if (!hostBridge()) {
    window.focus();
    return;
  }
  const step = (operation: string, args?: Record<string, unknown>) => invokeHost(`plugin:window|${operation}`, args).catch(() => undefined);
  if (state.hostMinimized === true || (await flag("is_minimized")) === true) await step("unminimize");
  await step("show");
  await step("set_focus");
  await step("request_user_attention", { value: 2 });
  await refreshWindowFlags();
}

async function hasPermission(): Promise<boolean> {
  if (!hostBridge() || typeof Notification === "undefined") return false;
  try {
    if (Notification.permission === "granted") return true;
    if (Notification.permission === "default" && (await invokeHost<boolean>("plugin:notification|is_permission_granted")) === true) return true;
    return (await Notification.requestPermission()) === "granted";
  } catch {
    return false;
  }
}

/** Shows the item as a desktop notification when the app is not in front; true when one was handed over. */
export async function showDesktopNotification(item: NotificationItem): Promise<boolean> {
  if (!hostBridge()) return false;
  if (await isAppInFront()) return false;
  if (!(await hasPermission())) return false;
  try {
    const request = desktopRequest(item, state.actionTypeRegistered);
    // The host's Notification takes the whole request (extra and action type included) as its options.
    new Notification(request.title, request as NotificationOptions);
    return true;
  } catch {
    return false;
  }
}

/** Sets what a click opens; the returned function clears it if it is still the current one. */
export function setNotificationOpenTarget(fn: OpenTarget): () => void {
  state.openTarget = fn;
  return () => {
    if (state.openTarget === fn) state.openTarget = null;
  };
}

async function onAction(message: unknown): Promise<void> {
  const target = targetFromAction(message);
  if (target === null) return;
  await bringToFront();
  state.openTarget?.(target);
}

async function registerActionType(): Promise<boolean> {
  try {
    await invokeHost("plugin:notification|register_action_types", {
      types: [{ id: ACTION_TYPE_ID, actions: [{ id: OPEN_ACTION_ID, title: "Aç", foreground: true }] }],
    });
    return true;
  } catch {
    return false;
  }
}

/** Runs once when the client starts; a failure is logged and leaves notifications without clicks. */
export async function bootstrapDesktopNotifications(): Promise<void> {
  if (state.started) return;
  state.started = true;
  readWebState();
  window.addEventListener("focus", readWebState);
  window.addEventListener("blur", readWebState);
  document.addEventListener("visibilitychange", readWebState);
  registerDesktopNotifier((item) => void showDesktopNotification(item));
  const host = hostBridge();
  if (!host) return;
  await refreshWindowFlags();
  state.actionTypeRegistered = await registerActionType();
  await listenHost<unknown>("window://focus-changed", (focused) => {
    if (typeof focused === "boolean") state.hostFocused = focused;
  });
  if (!state.actionTypeRegistered) return;
  const channel = host.channel((message) => void onAction(message));
  await invokeHost("plugin:notification|register_listener", { event: "actionPerformed", handler: channel });
}
