import type { AppUpdateProgressPayload } from "../../../core/host/types";
import { t } from "../../i18n";

export type UpdatePhase = "idle" | "checking" | "downloading" | "error";

export interface UpdateState {
  phase: UpdatePhase;
  version: string | null;
  detail: string;
  progress: number | null;
  downloadedBytes: number;
  totalBytes: number | null;
}

export const IDLE: UpdateState = { phase: "idle", version: null, detail: "", progress: null, downloadedBytes: 0, totalBytes: null };

/** "0 B" for nothing sensible; otherwise B, KB, MB or GB with one decimal above bytes. */
export function formatBytes(count: number): string {
  if (!Number.isFinite(count) || count <= 0) return "0 B";
  const units = ["B", "KB", "MB", "GB"];
  let value = count;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${unit === 0 ? value.toFixed(0) : value.toFixed(1)} ${units[unit]}`;
}

function num(value: number | null | undefined): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

/** Applies one `vesmoro://updater-progress` payload; missing numbers keep the previous ones. */
export function applyProgress(state: UpdateState, payload: AppUpdateProgressPayload): UpdateState {
  switch (payload.kind) {
    case "started":
      return {
        ...state,
        phase: "downloading",
        version: payload.version ?? state.version,
        detail: t("app.updater.downloading"),
        progress: 0,
        downloadedBytes: 0,
        totalBytes: num(payload.contentLength),
      };
    case "progress": {
      const downloaded = num(payload.downloadedBytes) ?? state.downloadedBytes;
      const total = num(payload.contentLength) ?? state.totalBytes;
      const known = total !== null && total > 0;
      return {
        ...state,
        phase: "downloading",
        version: payload.version ?? state.version,
        downloadedBytes: downloaded,
        totalBytes: total,
        progress: known ? Math.min(downloaded / total, 1) : null,
        detail: known
          ? t("app.updater.downloadProgressWithTotal", { downloaded: formatBytes(downloaded), total: formatBytes(total) })
          : t("app.updater.downloadProgress", { downloaded: formatBytes(downloaded) }),
      };
    }
    case "finished":
      return { ...state, progress: 1, detail: t("app.updater.finishing") };
    default:
      return state;
  }
}
