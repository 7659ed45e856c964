import { useEffect, useState, type ReactNode } from "react";
import { loadServerSnapshot } from "../../core/servers/serverLoader";
import { useServerStore } from "../../core/servers/serverStore";
import { useAuthStore } from "../../core/session/authStore";
import { useT } from "../i18n";
import { Modal } from "../shell/Dialog/Modal";
import { BansSection } from "./sections/BansSection";
import { EmojisSection } from "./sections/EmojisSection";
import { GeneralSection } from "./sections/GeneralSection";
import { InvitesSection } from "./sections/InvitesSection";
import { MembersSection } from "./sections/MembersSection";
import { ModerationSection } from "./sections/ModerationSection";
import { PermissionsSection } from "./sections/PermissionsSection";
import { ReactionRolesSection } from "./sections/ReactionRolesSection";
import { RolesSection } from "./sections/RolesSection";
import { firstSection, settingsSections, type SettingsSection } from "./settingsRules";
import "./ServerSettingsDialog.css";

const BODIES: Record<SettingsSection, (p: { serverId: string; onClose(): void }) => ReactNode> = {
  general: (p) => <GeneralSection {...p} />,
  permissions: (p) => <PermissionsSection {...p} />,
  roles: (p) => <RolesSection {...p} />,
  reactionRoles: (p) => <ReactionRolesSection {...p} />,
  emojis: (p) => <EmojisSection {...p} />,
  members: (p) => <MembersSection {...p} />,
  moderation: (p) => <ModerationSection {...p} />,
  bans: (p) => <BansSection {...p} />,
  invites: (p) => <InvitesSection {...p} />,
};

/**
 * The wide server settings dialog: a navigation column with the sections the
 * user's rights open, and one section at a time. Everything it shows comes
 * from the stores, so hub events keep it current while it is open.
 */
export function ServerSettingsDialog({ serverId, onClose }: { serverId: string; onClose(): void }) {
  const t = useT();
  const server = useServerStore((s) => s.servers.find((x) => x.id === serverId));
  const rolesKnown = useServerStore((s) => s.roles[serverId] !== undefined && s.members[serverId] !== undefined);
  const me = useAuthStore((s) => s.user?.id ?? null);
  const sections = server ? settingsSections(server, me) : [];
  const [chosen, setChosen] = useState<SettingsSection | null>(null);

  // Opened from the rail for a server not on screen: its roles and members are not loaded yet.
  useEffect(() => {
    if (!rolesKnown) void loadServerSnapshot(serverId).catch(() => undefined);
  }, [serverId, rolesKnown]);

  if (!server) return null;
  // A right lost while the dialog is open closes its section rather than leaving a dead form.
  const section = chosen !== null && sections.includes(chosen) ? chosen : firstSection(sections);
  return (
    <Modal onClose={onClose} className="server-settings-shell" labelledBy="server-settings-title">
      <nav className="server-settings-nav" aria-label={t("serverSettings.modal.kicker")}>
        <p className="modal-kicker">{t("serverSettings.modal.kicker")}</p>
        <h2 id="server-settings-title" className="modal-title">
          {server.name}
        </h2>
        <p className="modal-body">{t("serverSettings.modal.body")}</p>
        {sections.map((s) => (
          <button
            key={s}
            type="button"
            className={`server-settings-tab${s === section ? " is-active" : ""}`}
            aria-current={s === section ? "page" : undefined}
            data-section={s}
            onClick={() => setChosen(s)}
          >
            {t(`serverSettings.nav.${s}`)}
          </button>
        ))}
      </nav>
      <section className="server-settings-section" data-section={section}>
        <button
          type="button"
          className="icon-button server-settings-close"
          aria-label={t("serverSettings.modal.closeAria")}
          title={t("serverSettings.modal.closeAria")}
          onClick={onClose}
        >
          ✕
        </button>
        {BODIES[section]({ serverId, onClose })}
      </section>
    </Modal>
  );
}
