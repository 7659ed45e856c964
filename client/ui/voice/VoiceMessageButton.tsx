import { useEffect, useRef, useState } from "react";
import { toast } from "../../core/toast/toastStore";
import { createVoiceRecorder, formatElapsed, type RecorderView, type VoiceRecorder } from "../../voice/recorder/voiceRecorder";
import { useT } from "../i18n";
import "./voice.css";

interface Props {
  /** The composer is sending or already holds as many attachments as it takes. */
  disabled: boolean;
  onFile(file: File): void;
}

/**
 * The composer's microphone button: records a voice message and hands the
 * clip to the composer's attachments, where it is uploaded like any file.
 */
export function VoiceMessageButton({ disabled, onFile }: Props) {
  const t = useT();
  const [view, setView] = useState<RecorderView>({ phase: "idle" });
  const recorder = useRef<VoiceRecorder | null>(null);
  const fileSink = useRef(onFile);
  fileSink.current = onFile;

  useEffect(() => {
    const rec = createVoiceRecorder({
      onView: setView,
      onFile: (file) => fileSink.current(file),
      onFailure: (failure) => toast.error(t(failure === "unsupported" ? "chat.voiceMessage.unsupported" : "chat.voiceMessage.permissionDenied")),
    });
    recorder.current = rec;
    return () => rec.dispose();
    // One recorder for the composer's life; `t` only words the failure toasts.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  if (view.phase === "idle") {
    return (
      <button
        type="button"
        className="composer-icon-button voice-message-start"
        aria-label={t("chat.voiceMessage.start")}
        title={t("chat.voiceMessage.start")}
        disabled={disabled}
        onClick={() => void recorder.current?.start()}
      >
        <MicGlyph />
      </button>
    );
  }
  const recording = view.phase === "recording";
  return (
    <div className="voice-message-recording" role="group" aria-label={t("chat.voiceMessage.start")}>
      <span className="voice-message-dot" aria-hidden="true" />
      <span className="voice-message-time" aria-live="off">
        {formatElapsed(recording ? view.elapsedMs : 0)}
      </span>
      <button type="button" className="composer-icon-button voice-message-stop" aria-label={t("chat.voiceMessage.stop")} title={t("chat.voiceMessage.stop")} disabled={!recording} onClick={() => recorder.current?.stop()}>
        ■
      </button>
      <button type="button" className="button is-ghost voice-message-cancel" disabled={!recording} onClick={() => recorder.current?.cancel()}>
        {t("common.cancel")}
      </button>
    </div>
  );
}

function MicGlyph() {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
      <rect x="9" y="3" width="6" height="11" rx="3" />
      <path d="M5 11a7 7 0 0 0 14 0M12 18v3" />
    </svg>
  );
}
