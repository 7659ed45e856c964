import type { ReactNode } from "react";
import { useT } from "../../i18n";

export const GROUP_NAME_MAX = 64;

interface Props {
  label: string;
  name: string;
  value: string;
  placeholder: string;
  busy: boolean;
  /** The submit button's text and whether it may be pressed. */
  submitLabel: string;
  canSubmit: boolean;
  onChange(value: string): void;
  onSubmit(): void;
  onCancel(): void;
  children?: ReactNode;
}

/** The form both group dialogs share: a name of at most 64 characters, what follows it, and cancel and submit. */
export function GroupNameForm({ label, name, value, placeholder, busy, submitLabel, canSubmit, onChange, onSubmit, onCancel, children }: Props) {
  const t = useT();
  return (
    <form
      className="modal-form"
      onSubmit={(e) => {
        e.preventDefault();
        onSubmit();
      }}
    >
      <label className="field">
        <span className="field-label">{label}</span>
        <input name={name} value={value} maxLength={GROUP_NAME_MAX} placeholder={placeholder} disabled={busy} onChange={(e) => onChange(e.target.value.slice(0, GROUP_NAME_MAX))} />
      </label>
      {children}
      <div className="modal-actions">
        <button type="button" className="button is-ghost" disabled={busy} onClick={onCancel}>
          {t("common.cancel")}
        </button>
        <button type="submit" className="button is-primary" disabled={busy || !canSubmit}>
          {submitLabel}
        </button>
      </div>
    </form>
  );
}
