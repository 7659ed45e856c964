import { useId } from "react";
import { useT } from "../../i18n";
import { NOTE_LIMIT, type NoteEditor } from "./useNote";

/** The private note area with its length counter, or "Saving..." while a save runs. */
export function NoteField({ note, keys }: { note: NoteEditor; keys: { title: string; hint: string; loading: string; placeholder: string; saving: string } }) {
  const t = useT();
  const id = useId();
  return (
    <section className="member-note">
      <div className="member-section-head">
        <label htmlFor={id} className="member-section-title">
          {t(keys.title)}
        </label>
        <span className="member-section-hint">{t(keys.hint)}</span>
      </div>
      <textarea
        id={id}
        className="member-note-input"
        name="note"
        rows={3}
        maxLength={NOTE_LIMIT}
        value={note.text}
        disabled={note.loading}
        placeholder={t(note.loading ? keys.loading : keys.placeholder)}
        onChange={(e) => note.setText(e.target.value)}
        onBlur={() => void note.save()}
      />
      <span className="member-note-counter">{note.saving ? t(keys.saving) : `${note.text.length}/${NOTE_LIMIT}`}</span>
    </section>
  );
}

export const POPOUT_NOTE_KEYS = {
  title: "members.popout.note",
  hint: "members.popout.noteVisibleOnlyToYou",
  loading: "members.popout.noteLoading",
  placeholder: "members.popout.notePlaceholder",
  saving: "members.popout.noteSaving",
};

export const PROFILE_NOTE_KEYS = {
  title: "profile.section.note",
  hint: "profile.section.noteVisibleOnlyToYou",
  loading: "profile.section.noteLoading",
  placeholder: "profile.section.notePlaceholder",
  saving: "profile.section.noteSaving",
};
