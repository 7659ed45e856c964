import { useEffect, useRef, useState } from "react";
import { version as clientVersion } from "../../../package.json";
import { hostBridge } from "../../../core/host/bridge";
import { checkForAppUpdate, installAppUpdate, onUpdaterProgress } from "../../../core/host/commands";
import type { AppUpdateInfo } from "../../../core/host/types";
import { toast } from "../../../core/toast/toastStore";
import { formatDate, useLocale, useT } from "../../i18n";
import { applyProgress, IDLE, type UpdateState } from "../../shell/StartupUpdate/updateState";
import { SettingsCard } from "../parts";
import { updateSummary } from "./updateSummary";

/** Checking for and installing a release from the settings, with the host's download progress. */
export function UpdatesCard() {
  const t = useT();
  const locale = useLocale();
  const inHost = hostBridge() !== undefined;
  const [checking, setChecking] = useState(false);
  const [found, setFound] = useState<AppUpdateInfo | null>(null);
  const [installing, setInstalling] = useState(false);
  const [progress, setProgress] = useState<UpdateState>(IDLE);
  const mounted = useRef(true);
  useEffect(() => () => void (mounted.current = false), []);

  // Progress is only listened to while an installation runs.
  useEffect(() => {
    if (!installing) return;
    let stop: (() => void) | null = null;
    let live = true;
    void onUpdaterProgress((payload) => setProgress((s) => applyProgress(s, payload))).then((off) => (live ? (stop = off) : off()));
    return () => {
      live = false;
      stop?.();
    };
  }, [installing]);

  const check = async () => {
    if (!inHost) {
      toast.info(t("settings.toast.updaterUnavailable"));
      return;
    }
    setChecking(true);
    try {
      const info = await checkForAppUpdate();
      if (!mounted.current) return;
      setFound(info);
      if (info === null) toast.info(t("settings.toast.updateAlreadyCurrent"));
      else toast.info(t("settings.toast.updateReady", { version: info.version }));
    } catch {
      toast.error(t("settings.toast.updateCheckFailed"));
    } finally {
      if (mounted.current) setChecking(false);
    }
  };

  const install = async (version: string) => {
    setInstalling(true);
    setProgress(IDLE);
    toast.info(t("settings.toast.updateInstallStarting", { version }));
    try {
      // On success the host restarts the app and this never returns.
      await installAppUpdate();
    } catch {
      toast.error(t("settings.toast.updateInstallFailed"));
      if (mounted.current) setInstalling(false);
    }
  };

  return (
    <SettingsCard title={t("settings.profile.updatesTitle")} className="user-updates-card">
      <p className="user-settings-subtitle">
        {t("settings.profile.currentVersion", { version: clientVersion })}{" "}
        {t(inHost ? "settings.profile.updatesConfigured" : "settings.profile.updatesNotConfigured")}
      </p>
      {found && (
        <div className="user-update-found">
          <strong>{t("settings.profile.availableUpdate", { version: found.version })}</strong>
          <p>
            {updateSummary(
              found,
              (date) => t("settings.updates.publishedAt", { value: formatDate(locale, date) }),
              t("settings.updates.fallbackSummary"),
            )}
          </p>
          {installing && progress.phase === "downloading" && (
            <div className="user-update-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={progress.progress === null ? undefined : Math.round(progress.progress * 100)}>
              <span style={{ width: `${Math.round((progress.progress ?? 0) * 100)}%` }} />
              <small>{progress.detail}</small>
            </div>
          )}
        </div>
      )}
      <div className="modal-actions is-start">
        <button type="button" className="button is-secondary is-small" disabled={checking || installing} onClick={() => void check()}>
          {checking ? t("settings.profile.checkingUpdates") : t("settings.profile.checkUpdates")}
        </button>
        {found && (
          <button type="button" className="button is-primary is-small" disabled={installing} onClick={() => void install(found.version)}>
            {installing ? t("settings.profile.installingUpdate") : t("settings.profile.installUpdate", { version: found.version })}
          </button>
        )}
      </div>
    </SettingsCard>
  );
}
