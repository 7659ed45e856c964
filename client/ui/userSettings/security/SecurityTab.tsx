import { useCallback, useEffect, useRef, useState } from "react";
import { authApi, sessionDisplayName } from "../../../core/api/authApi";
import { describeApiError } from "../../../core/api/describeApiError";
import type { SessionInfo } from "../../../core/records/types";
import { toast } from "../../../core/toast/toastStore";
import { formatDateTime, useLocale, useT } from "../../i18n";
import { SettingsCard, TabHeader } from "../parts";

type Listing = { state: "loading" } | { state: "failed" } | { state: "ready"; sessions: readonly SessionInfo[] };

function SessionRow({ session, running, disabled, onRevoke }: { session: SessionInfo; running: boolean; disabled: boolean; onRevoke(): void }) {
  const t = useT();
  const locale = useLocale();
  const details = [
    session.ipAddress || "—",
    ...(session.lastSeenAt ? [t("settings.security.lastSeen", { date: formatDateTime(locale, session.lastSeenAt) })] : []),
    ...(session.isCurrent ? [t("settings.security.thisDevice")] : []),
  ];
  return (
    <li className={`user-settings-row${session.isCurrent ? " is-current" : ""}`}>
      <span className="user-settings-row-text">
        <strong>{sessionDisplayName(session) ?? t("settings.security.unknownDevice")}</strong>
        <small>{details.join(" · ")}</small>
      </span>
      {!session.isCurrent && (
        <button type="button" className="button is-ghost is-small" disabled={disabled} onClick={onRevoke}>
          {running ? t("settings.security.revoking") : t("settings.security.revoke")}
        </button>
      )}
    </li>
  );
}

/** The account's signed-in devices, each revocable, and all others at once. */
export function SecurityTab() {
  const t = useT();
  const [listing, setListing] = useState<Listing>({ state: "loading" });
  const [busy, setBusy] = useState<string | null>(null);
  const mounted = useRef(true);
  useEffect(() => () => void (mounted.current = false), []);

  const load = useCallback(async () => {
    try {
      const sessions = await authApi.getSessions();
      if (mounted.current) setListing({ state: "ready", sessions });
    } catch {
      if (mounted.current) setListing({ state: "failed" });
    }
  }, []);
  useEffect(() => void load(), [load]);

  const run = async (id: string, action: () => Promise<unknown>, success: string) => {
    setBusy(id);
    try {
      await action();
      toast.success(t(success));
      await load();
    } catch (error) {
      toast.error(describeApiError(error, "settings.security.revokeFailed"));
    } finally {
      if (mounted.current) setBusy(null);
    }
  };

  const sessions = listing.state === "ready" ? listing.sessions : [];
  return (
    <>
      <TabHeader kicker={t("settings.security.kicker")} title={t("settings.security.title")} body={t("settings.security.subtitle")} />
      <SettingsCard title={t("settings.security.sessionsTitle")} subtitle={t("settings.security.sessionsSubtitle")}>
        <div className="modal-actions is-start">
          <button
            type="button"
            className="button is-secondary is-small"
            disabled={busy !== null || sessions.length <= 1}
            onClick={() => void run("others", authApi.revokeOtherSessions, "settings.security.revokeOthersSuccess")}
          >
            {busy === "others" ? t("settings.security.revokingOthers") : t("settings.security.revokeOthers")}
          </button>
        </div>
        {listing.state === "failed" ? (
          <p className="user-settings-empty">{t("settings.security.loadFailed")}</p>
        ) : listing.state === "ready" && sessions.length === 0 ? (
          <p className="user-settings-empty">{t("settings.security.empty")}</p>
        ) : (
          <ul className="user-settings-list" aria-busy={listing.state === "loading"}>
            {sessions.map((s) => (
              <SessionRow
                key={s.id}
                session={s}
                running={busy === s.id}
                disabled={busy !== null}
                onRevoke={() => void run(s.id, () => authApi.revokeSession(s.id), "settings.security.revokeSuccess")}
              />
            ))}
          </ul>
        )}
      </SettingsCard>
    </>
  );
}
