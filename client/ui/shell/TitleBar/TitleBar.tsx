import { useCallback, useEffect, useState } from "react";
import { isDesktopHost } from "../../../core/config/endpoints";
import {
  closeWindow,
  isWindowMaximized,
  minimizeWindow,
  onWindowResized,
  startWindowDragging,
  toggleMaximizeWindow,
} from "../../../core/host";
import { BrandMark } from "./BrandMark";
import { useWindowDrag } from "./useWindowDrag";
import "./TitleBar.css";

// The window buttons keep these Turkish labels in every interface language.
const LABELS = {
  minimize: "Küçült",
  maximize: "Büyüt",
  restore: "Eski boyuta getir",
  close: "Kapat",
} as const;

function logFailure(action: string) {
  return (error: unknown) => console.warn(`[app] window ${action} failed`, error);
}

/** Tracks the host window's maximised state, re-read whenever the window is resized. */
function useMaximized(enabled: boolean): [boolean, () => void] {
  const [maximized, setMaximized] = useState(false);
  const refresh = useCallback(() => {
    isWindowMaximized().then(setMaximized, logFailure("state read"));
  }, []);

  useEffect(() => {
    if (!enabled) return;
    let stop: (() => void) | null = null;
    let gone = false;
    refresh();
    onWindowResized(refresh).then(
      (unlisten) => (gone ? unlisten() : (stop = unlisten)),
      logFailure("resize subscription"),
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, [enabled, refresh]);

  return [maximized, refresh];
}

/**
 * The client's own title bar for the frameless host window: brand, a drag
 * area and, inside the desktop host, the minimise, maximise and close buttons.
 * In a browser the page has no window to move, so only the brand shows.
 */
export function TitleBar() {
  const desktop = isDesktopHost();
  const [maximized, refreshMaximized] = useMaximized(desktop);

  const startDrag = useCallback(() => {
    startWindowDragging().catch(logFailure("drag"));
  }, []);
  const drag = useWindowDrag(startDrag);

  const toggleMaximize = useCallback(() => {
    toggleMaximizeWindow().then(refreshMaximized, logFailure("maximize"));
  }, [refreshMaximized]);

  const dragProps = desktop ? { ...drag, onDoubleClick: toggleMaximize } : {};

  return (
    <header className={`desktop-titlebar${desktop ? " is-desktop" : ""}${maximized ? " is-maximized" : ""}`}>
      <div className="titlebar-brand" {...dragProps}>
        <BrandMark className="titlebar-brand-mark" />
        <span className="titlebar-brand-name">Vesmoro</span>
      </div>
      <div className="titlebar-drag-area" data-testid="titlebar-drag-area" {...dragProps} />
      {desktop && (
        <div className="titlebar-controls">
          <button
            type="button"
            className="titlebar-button"
            aria-label={LABELS.minimize}
            title={LABELS.minimize}
            onClick={() => void minimizeWindow().catch(logFailure("minimize"))}
          >
            <svg viewBox="0 0 12 12" aria-hidden="true" focusable="false">
              <path d="M2 6.5h8" />
            </svg>
          </button>
          <button
            type="button"
            className="titlebar-button"
            aria-label={maximized ? LABELS.restore : LABELS.maximize}
            title={maximized ? LABELS.restore : LABELS.maximize}
            onClick={toggleMaximize}
          >
            <svg viewBox="0 0 12 12" aria-hidden="true" focusable="false">
              {maximized ? <path d="M3.5 4.5h5v5h-5zM4.5 2.5h5v5" /> : <path d="M2.5 2.5h7v7h-7z" />}
            </svg>
          </button>
          <button
            type="button"
            className="titlebar-button is-close"
            aria-label={LABELS.close}
            title={LABELS.close}
            onClick={() => void closeWindow().catch(logFailure("close"))}
          >
            <svg viewBox="0 0 12 12" aria-hidden="true" focusable="false">
              <path d="M2.5 2.5l7 7M9.5 2.5l-7 7" />
            </svg>
          </button>
        </div>
      )}
    </header>
  );
}
