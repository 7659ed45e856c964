import { useState } from "react";
import { openExternalUrl } from "../../../core/host/commands";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { Modal } from "../Dialog/Modal";
import { useExternalLinkStore } from "./externalLinkStore";

export function ExternalLinkDialog() {
  const t = useT();
  const link = useExternalLinkStore((s) => s.pendingLink);
  const clear = useExternalLinkStore((s) => s.clear);
  const [busy, setBusy] = useState(false);
  if (link === null) return null;
  const open = async () => {
    setBusy(true);
    try {
      await openExternalUrl(link.url);
      clear();
    } catch {
      toast.error(t("externalLink.error.openFailed"));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal onClose={() => !busy && clear()} closeOnBackdrop={!busy} className="external-link-modal" labelledBy="external-link-title">
      <p className="modal-kicker">{t("externalLink.modal.kicker")}</p>
      <h2 id="external-link-title" className="modal-title">
        {t("externalLink.modal.title")}
      </h2>
      <p className="modal-body">{t("externalLink.modal.body")}</p>
      <div className="external-link-card">
        <strong className="external-link-name">{link.title ?? (link.host || t("externalLink.modal.defaultTitle"))}</strong>
        <span className="external-link-host">{link.host}</span>
        <code className="external-link-url">{link.url}</code>
      </div>
      <div className="modal-actions">
        <button type="button" className="button is-ghost" onClick={clear} disabled={busy}>
          {t("common.cancel")}
        </button>
        <button type="button" className="button is-primary" onClick={() => void open()} disabled={busy}>
          {busy ? t("externalLink.modal.opening") : t("externalLink.modal.open")}
        </button>
      </div>
    </Modal>
  );
}
