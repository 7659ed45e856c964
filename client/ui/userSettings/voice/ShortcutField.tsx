import { useEffect, useState } from "react";
import { DEFAULT_PUSH_TO_TALK_SHORTCUT, useSettingsStore } from "../../../core/settings/settingsStore";
import { captureShortcut, formatShortcut, resetPushToTalkShortcut } from "../../../core/voiceLink/pushToTalk";
import { useT } from "../../i18n";

/**
 * The push-to-talk shortcut recorder. While it listens every key-down in the
 * window is taken before anything else sees it (Escape included, so the
 * dialog stays open); it stops on a valid combination, on Escape alone and
 * when the field loses focus. Shown only in push-to-talk mode, so leaving
 * that mode ends a capture and its error with it.
 */
export function ShortcutField() {
  const t = useT();
  const shortcut = useSettingsStore((s) => s.pushToTalkShortcut);
  const status = useSettingsStore((s) => s.pushToTalkRegistrationStatus);
  const statusError = useSettingsStore((s) => s.pushToTalkRegistrationError);
  const [capturing, setCapturing] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!capturing) return;
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.repeat) return;
      const result = captureShortcut(e);
      if ("shortcut" in result) {
        useSettingsStore.getState().setPushToTalkShortcut(result.shortcut);
        setError(null);
        setCapturing(false);
      } else {
        setError(result.error);
        if (result.done) setCapturing(false);
      }
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, [capturing]);

  const note =
    error !== null
      ? { text: error, tone: "is-error" }
      : status === "registered"
        ? { text: t("settings.audio.pushToTalkRegistered"), tone: "is-ok" }
        : (status === "unsupported" || status === "error") && statusError
          ? { text: statusError, tone: "is-error" }
          : null;

  return (
    <div className="user-shortcut">
      <span className="field-label">{t("settings.audio.pushToTalkLabel")}</span>
      <div className="user-shortcut-row">
        <button
          type="button"
          className={`user-shortcut-field${capturing ? " is-capturing" : ""}`}
          aria-pressed={capturing}
          onClick={() => {
            setError(null);
            setCapturing((c) => !c);
          }}
          onBlur={() => setCapturing(false)}
        >
          {capturing ? t("settings.audio.pushToTalkCapture") : formatShortcut(shortcut)}
        </button>
        <button
          type="button"
          className="button is-ghost is-small"
          onClick={() => {
            setCapturing(false);
            setError(null);
            resetPushToTalkShortcut();
          }}
        >
          {t("settings.audio.pushToTalkReset")}
        </button>
      </div>
      <small className="field-hint">{t("settings.audio.pushToTalkDefaultHint", { value: formatShortcut(DEFAULT_PUSH_TO_TALK_SHORTCUT) })}</small>
      {note && (
        <small className={`user-shortcut-note ${note.tone}`} role={note.tone === "is-error" ? "alert" : undefined}>
          {note.text}
        </small>
      )}
    </div>
  );
}
