import { useState } from "react";
import { describeApiError } from "../../core/api/describeApiError";
import { messageApi } from "../../core/api/messageApi";
import { toast } from "../../core/toast/toastStore";
import { useT } from "../i18n";
import { Modal } from "../shell/Dialog/Modal";
import { NEW_POLL, POLL_DURATIONS, POLL_MAX_OPTIONS, POLL_MIN_OPTIONS, POLL_OPTION_MAX, POLL_QUESTION_MAX, pollToSend, type PollDraft } from "./poll";

export function PollDialog({ channelId, onClose }: { channelId: string; onClose(): void }) {
  const t = useT();
  const [draft, setDraft] = useState<PollDraft>(NEW_POLL);
  const [busy, setBusy] = useState(false);
  const poll = pollToSend(draft);
  const patch = (p: Partial<PollDraft>) => setDraft((d) => ({ ...d, ...p }));
  const setOption = (index: number, text: string) =>
    setDraft((d) => ({ ...d, options: d.options.map((o, i) => (i === index ? text.slice(0, POLL_OPTION_MAX) : o)) }));

  const submit = async (e: React.FormEvent) => {
    e.preventDefault();
    if (!poll || busy) return;
    setBusy(true);
    try {
      await messageApi.send(channelId, { content: "", poll });
      onClose();
    } catch (error) {
      toast.error(describeApiError(error, "chat.poll.createFailed"));
      setBusy(false);
    }
  };

  return (
    <Modal onClose={() => !busy && onClose()} closeOnBackdrop={!busy} className="poll-composer-modal" labelledBy="poll-composer-title">
      <form className="modal-form" onSubmit={(e) => void submit(e)}>
        <p className="modal-kicker">{t("chat.poll.composer.kicker")}</p>
        <h2 id="poll-composer-title" className="modal-title">
          {t("chat.poll.composer.title")}
        </h2>
        <p className="modal-body">{t("chat.poll.composer.subtitle")}</p>
        <label className="field">
          <span className="field-label">{t("chat.poll.composer.questionLabel")}</span>
          <input
            name="pollQuestion"
            value={draft.question}
            autoComplete="off"
            placeholder={t("chat.poll.composer.questionPlaceholder")}
            onChange={(e) => patch({ question: e.target.value.slice(0, POLL_QUESTION_MAX) })}
          />
          <span className="field-counter">{`${draft.question.trim().length}/${POLL_QUESTION_MAX}`}</span>
        </label>
        <fieldset className="field poll-composer-options">
          <legend className="field-label">{t("chat.poll.composer.optionsLabel")}</legend>
          {draft.options.map((option, index) => (
            <div className="poll-composer-option" key={index}>
              <input
                name={`pollOption${index + 1}`}
                value={option}
                autoComplete="off"
                placeholder={t("chat.poll.composer.optionPlaceholder", { index: index + 1 })}
                onChange={(e) => setOption(index, e.target.value)}
              />
              <button
                type="button"
                className="icon-button"
                aria-label={t("chat.poll.composer.removeOption")}
                title={t("chat.poll.composer.removeOption")}
                disabled={draft.options.length <= POLL_MIN_OPTIONS}
                onClick={() => patch({ options: draft.options.filter((_, i) => i !== index) })}
              >
                ×
              </button>
            </div>
          ))}
          <button
            type="button"
            className="button is-ghost poll-composer-add"
            disabled={draft.options.length >= POLL_MAX_OPTIONS}
            onClick={() => patch({ options: [...draft.options, ""] })}
          >
            {t("chat.poll.composer.addOption")}
          </button>
        </fieldset>
        <label className="poll-composer-check">
          <input type="checkbox" checked={draft.multipleChoice} onChange={(e) => patch({ multipleChoice: e.target.checked })} />
          <span>{t("chat.poll.composer.multipleChoice")}</span>
        </label>
        <label className="field">
          <span className="field-label">{t("chat.poll.composer.durationLabel")}</span>
          <select
            name="pollDuration"
            value={String(draft.durationHours)}
            onChange={(e) => patch({ durationHours: POLL_DURATIONS.find((d) => String(d.hours) === e.target.value)!.hours })}
          >
            {POLL_DURATIONS.map((d) => (
              <option key={d.key} value={String(d.hours)}>
                {t(`chat.poll.composer.duration.${d.key}`)}
              </option>
            ))}
          </select>
        </label>
        <div className="modal-actions">
          <button type="button" className="button is-ghost" onClick={onClose} disabled={busy}>
            {t("common.cancel")}
          </button>
          <button type="submit" className="button is-primary" disabled={!poll || busy}>
            {busy ? t("chat.poll.composer.creating") : t("chat.poll.composer.create")}
          </button>
        </div>
      </form>
    </Modal>
  );
}
