import { useEffect, useRef, useState } from "react";
import { rulesToSave, withEveryoneFirst } from "../../../core/admin/overrides";
import { describeApiError } from "../../../core/api/describeApiError";
import { serverApi } from "../../../core/api/serverApi";
import type { PermissionOverride } from "../../../core/records/types";
import { reloadServer } from "../../../core/servers/serverLoader";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";
import type { Editable } from "./EditChannelDialogs";
import { PermissionRulesEditor } from "./PermissionRules";

/**
 * Allow and deny rules of one channel or category. The everyone rule always
 * comes first; saving keeps only rules that allow or deny something.
 */
export function PermissionsDialog({ serverId, entry, onClose }: { serverId: string; entry: Editable; onClose(): void }) {
  const t = useT();
  const [rules, setRules] = useState<PermissionOverride[] | null>(null);
  const [busy, setBusy] = useState(false);
  const open = useRef(true);
  const isChannel = entry.kind === "channel";
  const id = isChannel ? entry.channel.id : entry.category.id;

  useEffect(() => {
    let live = true;
    const load = isChannel ? serverApi.getChannelPermissions(serverId, id) : serverApi.getCategoryPermissions(serverId, id);
    load.then(
      (loaded) => live && setRules(withEveryoneFirst(loaded)),
      (error: unknown) => {
        if (!live) return;
        // Nothing loaded means nothing safe to save over: the dialog goes away.
        toast.error(describeApiError(error, "serverSettings.permissionsLoadFailed"));
        onClose();
      },
    );
    return () => {
      live = false;
    };
  }, [serverId, id, isChannel, onClose]);

  const save = async () => {
    if (!rules || busy) return;
    setBusy(true);
    const kept = rulesToSave(rules);
    try {
      await (isChannel ? serverApi.replaceChannelPermissions(serverId, id, kept) : serverApi.replaceCategoryPermissions(serverId, id, kept));
      toast.success(t("serverSettings.permissions.updateSuccess"));
      open.current = false;
      onClose();
      await reloadServer(serverId).catch(() => undefined);
    } catch (error) {
      toast.error(describeApiError(error, "serverSettings.permissionsUpdateFailed"));
      if (open.current) setBusy(false);
    }
  };

  return (
    <Modal onClose={() => !busy && onClose()} closeOnBackdrop={!busy} className="channel-manage-modal permissions-modal" labelledBy="permissions-title">
      <p className="modal-kicker">{t(isChannel ? "channelSidebar.modal.channelKicker" : "channelSidebar.modal.categoryKicker")}</p>
      <h2 id="permissions-title" className="modal-title">
        {t("serverSettings.nav.permissions")} · {isChannel ? entry.channel.name : entry.category.name}
      </h2>
      <p className="modal-body">{t(isChannel ? "channelSidebar.modal.permissionsBodyChannel" : "channelSidebar.modal.permissionsBodyCategory")}</p>
      {rules === null ? (
        <div className="permissions-loading" role="status">
          <strong>{t("channelSidebar.permissions.loadingTitle")}</strong>
          <span>{t("channelSidebar.permissions.loadingBody")}</span>
        </div>
      ) : (
        <PermissionRulesEditor serverId={serverId} rules={rules} onChange={setRules} />
      )}
      <div className="modal-actions">
        <button type="button" className="button is-ghost" onClick={onClose} disabled={busy}>
          {t("common.cancel")}
        </button>
        <button type="button" className="button is-primary" disabled={busy || rules === null} onClick={() => void save()}>
          {busy ? t("common.processing") : t("common.save")}
        </button>
      </div>
    </Modal>
  );
}
