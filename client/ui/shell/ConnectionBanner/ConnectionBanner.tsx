import { useState } from "react";
import { restartSignalR } from "../../../core/realtime/hub";
import { useRealtimeStore } from "../../../core/realtime/realtimeStore";
import { useT } from "../../i18n";

/** Floats over the stage while the live session is not connected. */
export function ConnectionBanner() {
  const t = useT();
  const status = useRealtimeStore((s) => s.status);
  const [manual, setManual] = useState(false);
  if (status === "connected") return null;
  const connecting = status === "connecting";
  const busy = connecting || manual;
  const reconnect = () => {
    setManual(true);
    void restartSignalR()
      .catch((error: unknown) => console.warn("[signalr] manual reconnect failed", error))
      .finally(() => setManual(false));
  };
  return (
    <section className={`floating-banner ${connecting ? "is-connecting" : "is-disconnected"}`} aria-live="polite">
      <div className="floating-banner-head">
        <span className="floating-banner-dot" aria-hidden="true" />
        <strong className="floating-banner-title">{t(connecting ? "connection.reconnectingTitle" : "connection.disconnectedTitle")}</strong>
        <span className="floating-banner-note">{connecting ? "sync" : "offline"}</span>
      </div>
      <p className="floating-banner-body">{t(connecting ? "connection.reconnectingBody" : "connection.disconnectedBody")}</p>
      <button type="button" className="button is-primary is-small" disabled={busy} onClick={reconnect}>
        {busy ? t("connection.connecting") : t("connection.reconnect")}
      </button>
    </section>
  );
}
