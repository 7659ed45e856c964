import { useState } from "react";
import { useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";
import { GROUP_NAME_MAX, GroupNameForm } from "./GroupNameForm";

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
      <GroupNameForm
        label={`${t("social.rename.headingKicker")} / ${t("social.rename.heading")}`}
        name="group-title"
        value={name}
        placeholder={t("social.rename.placeholder")}
        busy={busy}
        submitLabel={busy ? t("social.rename.saving") : t("social.rename.submit")}
        canSubmit={trimmed !== ""}
        onChange={setName}
        onSubmit={() => void submit()}
        onCancel={onClose}
      />
    </Modal>
  );
}
