import { useEffect, useState } from "react";
import { useServerStore } from "../../core/servers/serverStore";
import { useT } from "../i18n";
import { Modal } from "../shell/Dialog/Modal";
import { ApplicationTab } from "./app/ApplicationTab";
import { ProfileTab } from "./profile/ProfileTab";
import { SecurityTab } from "./security/SecurityTab";
import { ServerTab } from "./server/ServerTab";
import { shownTab, visibleTabs, type SettingsTab } from "./tabs";
import { VoiceTab } from "./voice/VoiceTab";
import "./userSettings.css";

/** The user's own settings ("Control center"), opened on the tab asked for. */
export function UserSettingsDialog({ tab, onClose }: { tab?: SettingsTab; onClose(): void }) {
  const t = useT();
  // The active server stays active in the friends area, and so does its tab.
  const server = useServerStore((s) => s.servers.find((x) => x.id === s.activeServerId) ?? null);
  const [requested, setRequested] = useState<SettingsTab | undefined>(tab);
  const current = shownTab(requested, server !== null);
  // The active server going away leaves the user on "Profile", not back on "Server" later.
  useEffect(() => {
    if (requested !== current && requested !== undefined) setRequested(current);
  }, [requested, current]);

  return (
    <Modal onClose={onClose} className="user-settings-shell settings-modal-shell" labelledBy="user-settings-title">
      <nav className="user-settings-nav">
        <p className="modal-kicker">{t("settings.kicker")}</p>
        <h2 id="user-settings-title" className="modal-title">
          {t("settings.title")}
        </h2>
        <p className="modal-body">{t("settings.subtitle")}</p>
        <div role="tablist" aria-orientation="vertical" className="user-settings-tabs">
          {visibleTabs(server !== null).map((name) => (
            <button
              key={name}
              type="button"
              role="tab"
              aria-selected={name === current}
              className={`user-settings-tab${name === current ? " is-active" : ""}`}
              data-tab={name}
              onClick={() => setRequested(name)}
            >
              {t(`settings.nav.${name}`)}
            </button>
          ))}
        </div>
      </nav>
      <section className="user-settings-section" role="tabpanel" data-tab={current}>
        <button type="button" className="button is-ghost is-small user-settings-close" onClick={onClose}>
          {t("settings.close")}
        </button>
        {current === "profile" && <ProfileTab server={server} />}
        {current === "server" && server && <ServerTab server={server} />}
        {current === "audio" && <VoiceTab />}
        {current === "security" && <SecurityTab />}
        {current === "app" && <ApplicationTab />}
      </section>
    </Modal>
  );
}
