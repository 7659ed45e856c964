import { useState } from "react";
import { useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";
import { GROUP_NAME_MAX } from "./GroupPickerDialog";

/** Renaming a group the user owns; the field starts with the current name. */
export function RenameGroupDialog({ current, onSubmit, onClose }: { current: string; onSubmit(name: string): Promise<boolean>; onClose(): void }) {
  const t = useT();
  const [name, setName] = useState(current.slice(0, GROUP_NAME_MAX));
  const [busy, setBusy] = useState(false);
  const trimmed = name.trim();
  const submit = async () => {
    if (busy || trimmed === "") return;
    setBusy(true);
    const ok = await onSubmit(trimmed);
    setBusy(false);
    if (ok) onClose();
  };
  return (
    <Modal onClose={() => !busy && onClose()} closeOnBackdrop={!busy} labelledBy="rename-group-title" className="rename-group-dialog">
      <p className="modal-kicker">{t("social.rename.kicker")}</p>
      <h2 id="rename-group-title" className="modal-title">
        {t("social.rename.title")}
      </h2>
      <p className="modal-body">{t("social.rename.body")}</p>
      <form
        className="modal-form"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <label className="field">
          <span className="field-label">
            {t("social.rename.headingKicker")} / {t("social.rename.heading")}
          </span>
          <input
            name="group-title"
            value={name}
            maxLength={GROUP_NAME_MAX}
            placeholder={t("social.rename.placeholder")}
            disabled={busy}
            onChange={(e) => setName(e.target.value.slice(0, GROUP_NAME_MAX))}
          />
        </label>
        <div className="modal-actions">
          <button type="button" className="button is-ghost" disabled={busy} onClick={onClose}>
            {t("common.cancel")}
          </button>
          <button type="submit" className="button is-primary" disabled={busy || trimmed === ""}>
            {busy ? t("social.rename.saving") : t("social.rename.submit")}
          </button>
        </div>
      </form>
    </Modal>
  );
}
