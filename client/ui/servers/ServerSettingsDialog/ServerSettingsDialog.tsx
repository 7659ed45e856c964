import { useRef, useState, type FormEvent } from "react";
import { serverPermission } from "../../../core/admin/permissions";
import { describeApiError } from "../../../core/api/describeApiError";
import { serverApi } from "../../../core/api/serverApi";
import type { Server } from "../../../core/records/types";
import { reloadServer } from "../../../core/servers/serverLoader";
import { useServerStore } from "../../../core/servers/serverStore";
import { useAuthStore } from "../../../core/session/authStore";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";
import { useDialogStore } from "../../shell/dialogs";
import "./ServerSettingsDialog.css";

type Section = "general" | "invites";

/** The sections this dialog offers to a user, in the navigation's order. */
export function settingsSections(server: Server, userId: string | null): Section[] {
  const can = (p: Parameters<typeof serverPermission>[2]) => serverPermission(server, userId, p);
  return ["general", ...(can("CreateInvites") || can("ManageInvites") ? (["invites"] as const) : [])];
}

function Identity({ server, onSaved }: { server: Server; onSaved(): void }) {
  const t = useT();
  const me = useAuthStore((s) => s.user?.id ?? null);
  const [name, setName] = useState(server.name);
  const [busy, setBusy] = useState(false);
  const open = useRef(true);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || name.trim() === "") return;
    setBusy(true);
    try {
      useServerStore.getState().updateServer(await serverApi.update(server.id, name));
      toast.success(t("serverSettings.general.updateSuccess"));
      void reloadServer(server.id).catch(() => undefined);
      open.current = false;
      onSaved();
    } catch (error) {
      toast.error(describeApiError(error, "serverSettings.updateFailed"));
      if (open.current) setBusy(false);
    }
  };
  return (
    <form className="settings-card" onSubmit={(e) => void submit(e)}>
      <div className="settings-card-head">
        <h3>{t("serverSettings.general.identityTitle")}</h3>
        <span className="settings-chip">{t(server.ownerId === me ? "serverSettings.general.ownerChip" : "serverSettings.general.adminChip")}</span>
      </div>
      <p className="modal-body">{t("serverSettings.general.identityBody")}</p>
      <label className="field">
        <span className="field-label">{t("serverSettings.general.nameLabel")}</span>
        <input name="serverName" value={name} maxLength={100} autoComplete="off" onChange={(e) => setName(e.target.value)} />
      </label>
      <div className="modal-actions">
        <button type="submit" className="button is-primary" disabled={busy || name.trim() === ""}>
          {busy ? t("serverSettings.general.saveBusy") : t("serverSettings.general.save")}
        </button>
      </div>
    </form>
  );
}

function Summary({ server }: { server: Server }) {
  const t = useT();
  const me = useAuthStore((s) => s.user?.id ?? null);
  const members = useServerStore((s) => s.members[server.id]?.length ?? 0);
  const rows: [string, string][] = [
    ["serverSettings.general.memberLabel", String(members)],
    ["serverSettings.general.ownershipLabel", t(server.ownerId === me ? "serverSettings.general.ownershipSelf" : "serverSettings.general.ownershipOther")],
    [
      "serverSettings.general.appearanceLabel",
      t(server.iconUrl || server.backgroundUrl ? "serverSettings.general.appearanceRich" : "serverSettings.general.appearanceDefault"),
    ],
  ];
  return (
    <div className="settings-card">
      <h3>{t("serverSettings.general.summaryTitle")}</h3>
      <p className="modal-body">{t("serverSettings.general.summaryBody")}</p>
      <dl className="settings-summary">
        {rows.map(([label, value]) => (
          <div key={label}>
            <dt>{t(label)}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </div>
  );
}

/**
 * The server settings dialog as far as it goes today: the server's identity
 * (rename) and summary, and the invite flow. Roles, channel permissions,
 * emoji and moderation screens join the navigation when they exist.
 */
export function ServerSettingsDialog({ serverId, onClose }: { serverId: string; onClose(): void }) {
  const t = useT();
  const server = useServerStore((s) => s.servers.find((x) => x.id === serverId));
  const me = useAuthStore((s) => s.user?.id ?? null);
  const openDialog = useDialogStore((s) => s.open);
  const [section, setSection] = useState<Section>("general");
  if (!server) return null;
  const sections = settingsSections(server, me);
  const canRename = serverPermission(server, me, "ManageServerSettings");
  return (
    <Modal onClose={onClose} className="server-settings-shell" labelledBy="server-settings-title">
      <nav className="server-settings-nav">
        <p className="modal-kicker">{t("serverSettings.modal.kicker")}</p>
        <h2 id="server-settings-title" className="modal-title">
          {server.name}
        </h2>
        <p className="modal-body">{t("serverSettings.modal.body")}</p>
        {sections.map((s) => (
          <button key={s} type="button" className={`server-settings-tab${s === section ? " is-active" : ""}`} onClick={() => setSection(s)}>
            {t(`serverSettings.nav.${s}`)}
          </button>
        ))}
      </nav>
      <section className="server-settings-section">
        <button type="button" className="icon-button server-settings-close" aria-label={t("serverSettings.modal.closeAria")} title={t("serverSettings.modal.closeAria")} onClick={onClose}>
          ✕
        </button>
        {section === "general" ? (
          <>
            <p className="modal-kicker">{t("serverSettings.general.headerKicker")}</p>
            <h2 className="modal-title">{t("serverSettings.general.title")}</h2>
            <p className="modal-body">{t("serverSettings.general.body")}</p>
            {canRename && <Identity server={server} onSaved={onClose} />}
            <Summary server={server} />
          </>
        ) : (
          <>
            <p className="modal-kicker">{t("serverSettings.header.invitesKicker")}</p>
            <h2 className="modal-title">{t("serverSettings.header.invitesTitle")}</h2>
            <p className="modal-body">{t("serverSettings.header.invitesBody")}</p>
            <div className="modal-actions">
              <button type="button" className="button is-primary" onClick={() => openDialog({ kind: "invite", serverId })}>
                {t("channelSidebar.serverMenu.invite")}
              </button>
            </div>
          </>
        )}
      </section>
    </Modal>
  );
}
