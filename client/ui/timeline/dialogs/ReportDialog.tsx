import { useState } from "react";
import { describeApiError } from "../../../core/api/describeApiError";
import { reportMessage, type Scope } from "../../../core/messages/messageActions";
import type { Message } from "../../../core/records/types";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";

export function ReportDialog({ target, message, onClose }: { target: Scope; message: Message; onClose(): void }) {
  const t = useT();
  const [reason, setReason] = useState("");
  const [busy, setBusy] = useState(false);
  const send = async () => {
    setBusy(true);
    try {
      const trimmed = reason.trim();
      if (await reportMessage(target, message.id, trimmed === "" ? undefined : trimmed)) toast.success(t("chat.reportSent"));
      onClose();
    } catch (error) {
      toast.error(describeApiError(error, "chat.reportFailed"));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal onClose={() => !busy && onClose()} closeOnBackdrop={!busy} labelledBy="report-title" className="timeline-dialog">
      <p className="modal-kicker">{t("chat.report.kicker")}</p>
      <h2 id="report-title" className="modal-title">
        {t("chat.report.title")}
      </h2>
      <p className="modal-body">{t("chat.report.body")}</p>
      <label className="field">
        <span className="field-label">{t("chat.report.reasonLabel")}</span>
        <textarea
          className="field-input"
          value={reason}
          maxLength={500}
          rows={4}
          placeholder={t("chat.report.placeholder")}
          disabled={busy}
          onChange={(e) => setReason(e.target.value.slice(0, 500))}
        />
      </label>
      <div className="modal-actions">
        <button type="button" className="button is-ghost" disabled={busy} onClick={onClose}>
          {t("common.cancel")}
        </button>
        <button type="button" className="button is-danger" disabled={busy} onClick={() => void send()}>
          {busy ? t("chat.report.submitting") : t("chat.report.submit")}
        </button>
      </div>
    </Modal>
  );
}
