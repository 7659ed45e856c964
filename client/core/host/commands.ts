import { hostBridge, HostCommandError, invokeHost, listenHost } from "./bridge";
import { HOST_TEXTS } from "./texts";
import {
  HOST_EVENTS,
  type AppUpdateInfo,
  type AppUpdateProgressPayload,
  type SaveAttachmentResult,
  type TrayActionPayload,
} from "./types";

/**
 * Saves an attachment. The host asks where with its save dialog; a browser
 * starts its own download, which we can only report as saved without a path.
 */
export async function saveAttachment(url: string, fileName: string): Promise<SaveAttachmentResult> {
  if (hostBridge()) {
    const path = await invokeHost<string | null>("download_attachment_to_path", { url, fileName });
    return path === null || path === undefined ? { status: "cancelled" } : { status: "saved", path };
  }
  const anchor = document.createElement("a");
  anchor.href = url;
  anchor.download = fileName;
  anchor.rel = "noopener noreferrer";
  anchor.style.display = "none";
  document.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
  return { status: "saved", path: null };
}

/** True for a URL that parses and uses http or https. */
export function isWebUrl(url: string): boolean {
  try {
    const parsed = new URL(url);
    return parsed.protocol === "http:" || parsed.protocol === "https:";
  } catch {
    return false;
  }
}

/**
 * Opens a web link in the system browser. Only http and https leave the app;
 * the host checks again on its side.
 */
export async function openExternalUrl(url: string): Promise<void> {
  if (!isWebUrl(url)) throw new HostCommandError(HOST_TEXTS.linkSchemeRefused);
  if (hostBridge()) {
    await invokeHost<null>("open_external_url", { url });
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}

/** Tells the tray who is signed in and with which presence. Failures are only logged. */
export async function syncTrayMenuState(isAuthenticated: boolean, presencePreference: string): Promise<void> {
  if (!hostBridge()) return;
  try {
    await invokeHost<null>("sync_tray_menu_state", { isAuthenticated, presencePreference });
  } catch (error) {
    console.warn("[app] tray menu sync failed", error);
  }
}

/** What the tray's voice remote shows: the room (null outside one), its states and entry texts. */
export interface TrayVoiceState {
  room: string | null;
  muted: boolean;
  deafened: boolean;
  labels: { mute: string; deafen: string; leave: string };
}

/** Mirrors the voice session into the tray's voice remote. Failures are only logged. */
export async function syncTrayVoiceState(state: TrayVoiceState): Promise<void> {
  if (!hostBridge()) return;
  try {
    await invokeHost<null>("sync_tray_voice_state", { ...state });
  } catch (error) {
    console.warn("[app] tray voice sync failed", error);
  }
}

export async function checkForAppUpdate(): Promise<AppUpdateInfo | null> {
  if (!hostBridge()) throw new HostCommandError(HOST_TEXTS.updaterDesktopOnly);
  return (await invokeHost<AppUpdateInfo | null>("check_for_app_update")) ?? null;
}

/** Installs the pending update; on success the host restarts and this never settles. */
export async function installAppUpdate(): Promise<void> {
  if (!hostBridge()) throw new HostCommandError(HOST_TEXTS.updaterDesktopOnly);
  await invokeHost<null>("install_app_update");
}

export async function setAutostartEnabled(enabled: boolean): Promise<void> {
  if (!hostBridge()) throw new HostCommandError(HOST_TEXTS.autostartDesktopOnly);
  await invokeHost<null>(enabled ? "plugin:autostart|enable" : "plugin:autostart|disable");
}

export async function isAutostartEnabled(): Promise<boolean> {
  if (!hostBridge()) return false;
  return (await invokeHost<boolean>("plugin:autostart|is_enabled")) === true;
}

export function onTrayAction(handler: (payload: TrayActionPayload) => void): Promise<() => void> {
  return listenHost<TrayActionPayload>(HOST_EVENTS.trayAction, handler);
}

export function onUpdaterProgress(handler: (payload: AppUpdateProgressPayload) => void): Promise<() => void> {
  return listenHost<AppUpdateProgressPayload>(HOST_EVENTS.updaterProgress, handler);
}

/** URLs delivered while the app runs. A no-op outside the host. */
export function onDeepLink(handler: (urls: string[]) => void): Promise<() => void> {
  return listenHost<unknown>(HOST_EVENTS.deepLink, (payload) => handler(stringList(payload)));
}

/** The URLs that launched the process, or an empty list. */
export async function currentDeepLinks(): Promise<string[]> {
  if (!hostBridge()) return [];
  return stringList(await invokeHost<unknown>("plugin:deep-link|get_current"));
}

function stringList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
}
