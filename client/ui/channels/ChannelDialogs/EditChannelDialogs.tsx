import { useRef, useState, type FormEvent } from "react";
import { describeApiError } from "../../../core/api/describeApiError";
import { SLOWMODE_CHOICES } from "../../../core/api/messageApi";
import { serverApi } from "../../../core/api/serverApi";
import type { Channel, ChannelCategory } from "../../../core/records/types";
import { reloadServer } from "../../../core/servers/serverLoader";
import { toast } from "../../../core/toast/toastStore";
import { useT, type Translate } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";
import { TOPIC_LIMIT } from "./CreateChannelDialog";

export type Editable = { kind: "channel"; channel: Channel } | { kind: "category"; category: ChannelCategory };

function slowmodeLabel(t: Translate, seconds: number): string {
  if (seconds === 0) return t("channelSidebar.modal.slowmodeOff");
  if (seconds < 60) return t("channelSidebar.modal.slowmodeSeconds", { count: seconds });
  if (seconds < 3600) return t("channelSidebar.modal.slowmodeMinutes", { count: Math.round(seconds / 60) });
  return t("channelSidebar.modal.slowmodeHours", { count: Math.round(seconds / 3600) });
}

/** Runs a change, then reloads the structure; a failure toasts and keeps the dialog. */
function useSubmit(serverId: string, onClose: () => void) {
  const [busy, setBusy] = useState(false);
  const open = useRef(true);
  const run = async (action: () => Promise<unknown>, failureKey: string) => {
    setBusy(true);
    try {
      await action();
      open.current = false;
      onClose();
      await reloadServer(serverId).catch(() => undefined);
    } catch (error) {
      toast.error(describeApiError(error, failureKey));
      if (open.current) setBusy(false);
    }
  };
  return { busy, run };
}

export function EditEntryDialog({ serverId, entry, onClose }: { serverId: string; entry: Editable; onClose(): void }) {
  const t = useT();
  const channel = entry.kind === "channel" ? entry.channel : null;
  const [name, setName] = useState(channel?.name ?? (entry.kind === "category" ? entry.category.name : ""));
  const [topic, setTopic] = useState((channel?.topic ?? "").slice(0, TOPIC_LIMIT));
  const [slowmode, setSlowmode] = useState(channel?.slowmodeSeconds ?? 0);
  const { busy, run } = useSubmit(serverId, onClose);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (busy || name.trim() === "") return;
    if (entry.kind === "channel")
      void run(() => serverApi.updateChannel(serverId, entry.channel, { name, topic, slowmodeSeconds: slowmode }), "channelSidebar.updateChannelFailed");
    else void run(() => serverApi.updateCategory(serverId, entry.category.id, name.trim()), "channelSidebar.updateCategoryFailed");
  };

  return (
    <Modal onClose={() => !busy && onClose()} closeOnBackdrop={!busy} className="channel-manage-modal" labelledBy="channel-edit-title">
      <form onSubmit={submit} className="modal-form">
        <p className="modal-kicker">{t(channel ? "channelSidebar.modal.channelKicker" : "channelSidebar.modal.categoryKicker")}</p>
        <h2 id="channel-edit-title" className="modal-title">
          {t("common.settings")}
        </h2>
        <p className="modal-body">{t(channel ? "channelSidebar.modal.editBodyChannel" : "channelSidebar.modal.editBodyCategory")}</p>
        <label className="field">
          <span className="field-label">{t("channelSidebar.modal.nameLabel")}</span>
          <input name="entryName" value={name} autoComplete="off" onChange={(e) => setName(e.target.value)} />
        </label>
        {channel && (
          <label className="field">
            <span className="field-label">{t("channelSidebar.modal.topicLabel")}</span>
            <textarea name="topic" rows={2} value={topic} onChange={(e) => setTopic(e.target.value.slice(0, TOPIC_LIMIT))} />
            <span className="field-counter">{`${topic.trim().length}/${TOPIC_LIMIT}`}</span>
          </label>
        )}
        {channel?.type === "text" && (
          <label className="field">
            <span className="field-label">{t("channelSidebar.modal.slowmodeLabel")}</span>
            <select value={slowmode} onChange={(e) => setSlowmode(Number(e.target.value))}>
              {SLOWMODE_CHOICES.map((s) => (
                <option key={s} value={s}>
                  {slowmodeLabel(t, s)}
                </option>
              ))}
            </select>
            <span className="field-hint">{t("channelSidebar.modal.slowmodeHint")}</span>
          </label>
        )}
        <div className="modal-actions">
          <button type="button" className="button is-ghost" onClick={onClose} disabled={busy}>
            {t("common.cancel")}
          </button>
          <button type="submit" className="button is-primary" disabled={busy || name.trim() === ""}>
            {busy ? t("common.processing") : t("common.save")}
          </button>
        </div>
      </form>
    </Modal>
  );
}

export function DeleteEntryDialog({ serverId, entry, onClose }: { serverId: string; entry: Editable; onClose(): void }) {
  const t = useT();
  const { busy, run } = useSubmit(serverId, onClose);
  const isChannel = entry.kind === "channel";
  const name = entry.kind === "channel" ? entry.channel.name : entry.category.name;
  const remove = () =>
    entry.kind === "channel"
      ? run(() => serverApi.deleteChannel(serverId, entry.channel.id), "channelSidebar.deleteChannelFailed")
      : run(() => serverApi.deleteCategory(serverId, entry.category.id), "channelSidebar.deleteCategoryFailed");
  return (
    <Modal onClose={() => !busy && onClose()} closeOnBackdrop={!busy} className="channel-manage-modal" labelledBy="channel-delete-title">
      <p className="modal-kicker">{t(isChannel ? "channelSidebar.modal.channelKicker" : "channelSidebar.modal.categoryKicker")}</p>
      <h2 id="channel-delete-title" className="modal-title">
        {t("channelSidebar.modal.deleteTitle")}
      </h2>
      <p className="modal-body">{t(isChannel ? "channelSidebar.modal.deleteBodyChannel" : "channelSidebar.modal.deleteBodyCategory")}</p>
      <div className="manage-target-card">
        <strong>{name}</strong>
        <span>{t("channelSidebar.modal.noUndo")}</span>
      </div>
      <div className="modal-actions">
        <button type="button" className="button is-ghost" onClick={onClose} disabled={busy}>
          {t("common.cancel")}
        </button>
        <button type="button" className="button is-danger" disabled={busy} onClick={() => void remove()}>
          {busy ? t("common.processing") : t("common.delete")}
        </button>
      </div>
    </Modal>
  );
}
