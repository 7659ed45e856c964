import { useEffect, useState } from "react";
import { isAutostartEnabled, setAutostartEnabled } from "../../../core/host/commands";
import { hostBridge } from "../../../core/host/bridge";
import { PERFORMANCE_MODES, THEMES, useSettingsStore } from "../../../core/settings/settingsStore";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { SettingsCard, SwitchRow, TabHeader } from "../parts";
import { UpdatesCard } from "./UpdatesCard";

function AppearanceCard() {
  const t = useT();
  const theme = useSettingsStore((s) => s.theme);
  const mode = useSettingsStore((s) => s.performanceMode);
  const setTheme = useSettingsStore((s) => s.setTheme);
  const setMode = useSettingsStore((s) => s.setPerformanceMode);
  return (
    <SettingsCard title={t("settings.appearance.themeTitle")} subtitle={t("settings.appearance.themeSubtitle")}>
      <div className="user-theme-grid" role="radiogroup" aria-label={t("settings.appearance.themeTitle")}>
        {THEMES.map((name) => (
          <label key={name} className={`segmented-option user-theme-swatch${name === theme ? " is-active" : ""}`} data-theme-preview={name}>
            <input type="radio" name="theme" value={name} checked={name === theme} onChange={() => setTheme(name)} />
            <span className="user-theme-chip" aria-hidden="true" />
            <span>{t(`settings.appearance.theme.${name}`)}</span>
          </label>
        ))}
      </div>
      <h3 className="user-settings-subheading">{t("settings.appearance.performanceTitle")}</h3>
      <p className="user-settings-subtitle">{t("settings.appearance.performanceSubtitle")}</p>
      <div className="user-choice-list" role="radiogroup" aria-label={t("settings.appearance.performanceTitle")}>
        {PERFORMANCE_MODES.map((value) => (
          <label key={value} className={`segmented-option user-choice${value === mode ? " is-active" : ""}`}>
            <input type="radio" name="performanceMode" value={value} checked={value === mode} onChange={() => setMode(value)} />
            <span>
              <strong>{t(`settings.appearance.performance.${value}`)}</strong>
              <small>{t(`settings.appearance.performance.${value}.body`)}</small>
            </span>
          </label>
        ))}
      </div>
    </SettingsCard>
  );
}

/** The host's start-at-login switch; read once when shown, outside the host only explained. */
function AutostartCard() {
  const t = useT();
  const inHost = hostBridge() !== undefined;
  const [enabled, setEnabled] = useState<boolean | null>(null);
  const [saving, setSaving] = useState(false);
  useEffect(() => {
    if (!inHost) return;
    let live = true;
    isAutostartEnabled()
      .then((value) => live && setEnabled(value))
      .catch(() => live && setEnabled(false));
    return () => void (live = false);
  }, [inHost]);

  const toggle = async (next: boolean) => {
    setSaving(true);
    try {
      await setAutostartEnabled(next);
      setEnabled(next);
      toast.success(t(next ? "settings.toast.autostartEnabled" : "settings.toast.autostartDisabled"));
    } catch {
      toast.error(t("settings.toast.autostartFailed"));
    } finally {
      setSaving(false);
    }
  };
  return (
    <SettingsCard>
      <SwitchRow
        title={t("settings.app.autostartTitle")}
        subtitle={t(inHost ? "settings.app.autostartSubtitle" : "settings.app.autostartUnavailable")}
        checked={enabled === true}
        disabled={!inHost || enabled === null || saving}
        onChange={(next) => void toggle(next)}
      />
    </SettingsCard>
  );
}

export function ApplicationTab() {
  const t = useT();
  return (
    <>
      <TabHeader kicker={t("settings.app.kicker")} title={t("settings.app.title")} body={t("settings.app.subtitle")} />
      <AppearanceCard />
      <AutostartCard />
      <UpdatesCard />
    </>
  );
}
