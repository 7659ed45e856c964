import { useCallback, useEffect, useState } from "react";
import { describeApiError } from "../../../core/api/describeApiError";
import { isDesktopHost } from "../../../core/config/endpoints";
import { checkForAppUpdate, installAppUpdate, onUpdaterProgress } from "../../../core/host";
import { t } from "../../i18n";
import { applyProgress, IDLE, type UpdateState } from "./updateState";

export const UPDATE_SAFETY_TIMEOUT_MS = 20_000;

function checking(): UpdateState {
  return { ...IDLE, phase: "checking", detail: t("app.updater.startupChecking") };
}

/**
 * The startup update gate: inside the host it checks for a release before the
 * app is shown and installs it; in a browser it stays idle. Returns the state
 * with retry and skip.
 */
export function useStartupUpdate(): { state: UpdateState; retry(): void; skip(): void } {
  const desktop = isDesktopHost();
  const [state, setState] = useState<UpdateState>(() => (desktop ? checking() : IDLE));
  const [run, setRun] = useState(desktop ? 1 : 0);

  useEffect(() => {
    if (run === 0) return;
    let live = true;
    let found = false;
    let unlisten: (() => void) | null = null;
    const update = (fn: (s: UpdateState) => UpdateState) => {
      if (live) setState(fn);
    };
    const timer = setTimeout(() => {
      if (!live || found) return;
      console.warn("[app] startup updater check exceeded safety timeout, skipping");
      update(() => IDLE);
    }, UPDATE_SAFETY_TIMEOUT_MS);

    void (async () => {
      try {
        const off = await onUpdaterProgress((payload) => update((s) => applyProgress(s, payload)));
        if (!live) off();
        else unlisten = off;
        update(checking);
        const info = await checkForAppUpdate();
        // The check answered: the safety limit has nothing left to guard.
        clearTimeout(timer);
        if (!live) return;
        if (info === null) {
          update(() => IDLE);
          return;
        }
        found = true;
        const notes = (info.notes ?? "").trim();
        update(() => ({
          ...IDLE,
          phase: "downloading",
          version: info.version,
          detail: notes !== "" ? notes : t("app.updater.updateFound"),
          progress: 0,
        }));
        await installAppUpdate();
      } catch (error) {
        clearTimeout(timer);
        if (!found) update(() => IDLE);
        else update((s) => ({ ...s, phase: "error", detail: describeApiError(error, "app.updater.downloadFailed") }));
      }
    })();

    return () => {
      live = false;
      clearTimeout(timer);
      unlisten?.();
    };
  }, [run]);

  const retry = useCallback(() => {
    setState(checking());
    setRun((n) => n + 1);
  }, []);
  const skip = useCallback(() => {
    setRun(0);
    setState(IDLE);
  }, []);
  return { state, retry, skip };
}
