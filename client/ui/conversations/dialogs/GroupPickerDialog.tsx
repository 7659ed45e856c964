import { useState } from "react";
import type { FriendRow } from "../../../core/friends/friendsModel";
import { useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";
import { byDisplayName } from "../../friends/contacts";
import { SocialAvatar } from "../../friends/Person";
import { GroupNameForm } from "./GroupNameForm";

interface Props {
  title: string;
  description: string;
  confirmLabel: string;
  candidates: readonly FriendRow[];
  /** Resolves true when the dialog may close. */
  onSubmit(userIds: string[], name: string): Promise<boolean>;
  onClose(): void;
}

/** Choosing friends for a new group or for adding to a conversation, with an optional name. */
export function GroupPickerDialog({ title, description, confirmLabel, candidates, onSubmit, onClose }: Props) {
  const t = useT();
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const sorted = byDisplayName(candidates);
  const toggle = (userId: string) =>
    setChosen((s) => {
      const next = new Set(s);
      if (!next.delete(userId)) next.add(userId);
      return next;
    });
  const submit = async () => {
    if (busy || chosen.size === 0) return;
    setBusy(true);
    // Only people still offered are sent, in the order shown.
    const ok = await onSubmit(sorted.filter((c) => chosen.has(c.userId)).map((c) => c.userId), name.trim());
    setBusy(false);
    if (ok) onClose();
  };
  return (
    <Modal onClose={() => !busy && onClose()} closeOnBackdrop={!busy} labelledBy="group-picker-title" className="group-picker-dialog">
      <p className="modal-kicker">{t("social.groupPicker.kicker")}</p>
      <h2 id="group-picker-title" className="modal-title">
        {title}
      </h2>
      <p className="modal-body">{description}</p>
      <GroupNameForm
        label={`${t("social.groupPicker.optionalKicker")} / ${t("social.groupPicker.nameTitle")}`}
        name="group-name"
        value={name}
        placeholder={t("social.groupPicker.namePlaceholder")}
        busy={busy}
        submitLabel={busy ? t("social.groupPicker.saving") : confirmLabel}
        canSubmit={chosen.size > 0}
        onChange={setName}
        onSubmit={() => void submit()}
        onCancel={onClose}
      >
        <div className="group-picker-head">
          <span className="kicker">{t("social.groupPicker.friendsKicker")}</span>
          <strong>{t("social.groupPicker.peopleTitle")}</strong>
          <span className="chip">{t("social.groupPicker.selectedCount", { count: chosen.size })}</span>
        </div>
        {sorted.length === 0 ? (
          <p className="social-empty-note">{t("social.groupPicker.empty")}</p>
        ) : (
          <ul className="group-picker-list">
            {sorted.map((c) => (
              <li key={c.userId}>
                <label className={`group-picker-row${chosen.has(c.userId) ? " is-selected" : ""}`}>
                  <SocialAvatar url={c.avatarUrl} name={c.displayName} size="sm" />
                  <span className="social-person-text">
                    <strong>{c.displayName}</strong>
                    <small>
                      @{c.username} · {c.sharedServersLabel}
                    </small>
                  </span>
                  <input type="checkbox" checked={chosen.has(c.userId)} disabled={busy} onChange={() => toggle(c.userId)} aria-label={c.displayName} />
                </label>
              </li>
            ))}
          </ul>
        )}
      </GroupNameForm>
    </Modal>
  );
}
