import { useRef, useState } from "react";
import { leaveOrDeleteServer } from "../../../core/servers/serverMembership";
import { useServerStore } from "../../../core/servers/serverStore";
import { useWorkspaceStore } from "../../../core/workspace/workspaceStore";
import { useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";
import { selectServer } from "../../workspace/navigation";

interface Props {
  serverId: string;
  mode: "leave" | "delete";
  from: "rail" | "sidebar";
  onClose(): void;
}

/**
 * Leave or delete confirmation. From the sidebar the home view follows; from
 * the rail the view stays where it was unless the active server went away.
 */
export function ServerManageDialog({ serverId, mode, from, onClose }: Props) {
  const t = useT();
  const server = useServerStore((s) => s.servers.find((x) => x.id === serverId));
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const open = useRef(true);
  if (!server) return null;
  const name = server.name;
  const ready = mode === "leave" || typed.trim() === name;

  const confirm = async () => {
    if (!ready || busy) return;
    const before = useServerStore.getState();
    const workspace = useWorkspaceStore.getState().activeWorkspace;
    const wasActive = before.activeServerId === serverId;
    setBusy(true);
    const done = await leaveOrDeleteServer(serverId, mode);
    if (open.current) setBusy(false);
    if (!done) return;
    open.current = false;
    onClose();
    if (from === "rail") {
      const first = useServerStore.getState().servers[0];
      if (workspace === "server" && wasActive && first) void selectServer(first.id);
      else useWorkspaceStore.getState().setActiveWorkspace(workspace);
    }
  };

  return (
    <Modal onClose={() => !busy && onClose()} closeOnBackdrop={!busy} className="channel-manage-modal" labelledBy="server-manage-title">
      <p className="modal-kicker">{t("serverManage.kicker")}</p>
      <h2 id="server-manage-title" className="modal-title">
        {t(`serverManage.title.${mode}`)}
      </h2>
      <p className="modal-body">{t(`serverManage.body.${mode}`)}</p>
      <div className="manage-target-card">
        <strong>{name}</strong>
        <span>{t(`serverManage.detail.${mode}`)}</span>
      </div>
      {mode === "delete" && (
        <label className="field">
          <span className="field-label">{t("serverManage.confirmLabel")}</span>
          <input
            name="confirmName"
            placeholder={name}
            value={typed}
            autoComplete="off"
            onChange={(e) => setTyped(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                void confirm();
              }
            }}
          />
          <span className="field-hint">{t("serverManage.confirmHint", { name })}</span>
        </label>
      )}
      <div className="modal-actions">
        <button type="button" className="button is-ghost" onClick={onClose} disabled={busy}>
          {t("common.cancel")}
        </button>
        <button type="button" className="button is-danger" disabled={!ready || busy} onClick={() => void confirm()}>
          {busy ? t("common.processing") : t(`serverManage.action.${mode}`)}
        </button>
      </div>
    </Modal>
  );
}
