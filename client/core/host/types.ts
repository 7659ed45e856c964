/** Records exchanged with the desktop host's own commands and events. */

export type Presence = "online" | "idle" | "dnd" | "offline";

/** Result of `check_for_app_update`. */
export interface AppUpdateInfo {
  version: string;
  currentVersion: string;
  notes: string | null;
  pubDate: string | null;
}

/** Payload of `vesmoro://updater-progress`. */
export interface AppUpdateProgressPayload {
  kind: "started" | "progress" | "finished" | "error";
  version: string | null;
  contentLength: number | null;
  chunkLength: number | null;
  downloadedBytes: number | null;
}

/** Payload of `vesmoro://tray-action`. */
export interface TrayActionPayload {
  kind: "setPresence" | "logout" | "toggleMute" | "toggleDeafen" | "leaveVoice";
  presence: Presence | null;
}

/** The part of an object-storage upload session the upload needs. */
export interface PresignedPostSession {
  uploadUrl: string;
  /** Form fields in the order the storage service expects them. */
  fields: Record<string, string>;
}

/** How saving an attachment ended. `path` is null when the browser did the download. */
export type SaveAttachmentResult = { status: "saved"; path: string | null } | { status: "cancelled" };

export const HOST_EVENTS = {
  trayAction: "vesmoro://tray-action",
  updaterProgress: "vesmoro://updater-progress",
  deepLink: "deep-link://new-url",
  windowResized: "window://resized",
} as const;
