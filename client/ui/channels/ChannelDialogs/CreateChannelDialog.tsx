import { useRef, useState, type FormEvent } from "react";
import { describeApiError } from "../../../core/api/describeApiError";
import { serverApi } from "../../../core/api/serverApi";
import { useServerStore } from "../../../core/servers/serverStore";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";
import type { DropTarget } from "../ChannelSidebar/layoutMove";
import { placeNewEntry } from "./placeNew";

export const TOPIC_LIMIT = 120;

interface Props {
  serverId: string;
  kind: "channel" | "category";
  target: DropTarget;
  onClose(): void;
}

export function CreateChannelDialog({ serverId, kind, target, onClose }: Props) {
  const t = useT();
  const categoryName = useServerStore((s) =>
    target.kind === "category" ? (s.categories[serverId]?.find((c) => c.id === target.categoryId)?.name ?? null) : null,
  );
  const [name, setName] = useState("");
  const [type, setType] = useState<"text" | "voice">("text");
  const [topic, setTopic] = useState("");
  const [busy, setBusy] = useState(false);
  const open = useRef(true);
  const isChannel = kind === "channel";
  const close = () => {
    open.current = false;
    onClose();
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || name.trim() === "") return;
    setBusy(true);
    try {
      if (isChannel) {
        const categoryId = target.kind === "category" ? target.categoryId : null;
        const channel = await serverApi.createChannel(serverId, { name: name.trim(), topic: topic.trim() || null, type, categoryId });
        close();
        await placeNewEntry(serverId, { kind: "channel", channel }, target);
      } else {
        const category = await serverApi.createCategory(serverId, name.trim());
        close();
        await placeNewEntry(serverId, { kind: "category", category }, target);
      }
    } catch (error) {
      toast.error(describeApiError(error, isChannel ? "channelSidebar.createChannelFailed" : "channelSidebar.createCategoryFailed"));
      if (open.current) setBusy(false);
    }
  };

  const body = !isChannel
    ? t("channelSidebar.modal.createCategoryBody")
    : categoryName !== null
      ? t("channelSidebar.modal.createChannelInCategoryBody", { name: categoryName })
      : t("channelSidebar.modal.createChannelBody");
  return (
    <Modal onClose={close} closeOnBackdrop={!busy} className="channel-manage-modal" labelledBy="channel-create-title">
      <form onSubmit={(e) => void submit(e)} className="modal-form">
        <p className="modal-kicker">{t(isChannel ? "channelSidebar.modal.channelKicker" : "channelSidebar.modal.categoryKicker")}</p>
        <h2 id="channel-create-title" className="modal-title">
          {t(isChannel ? "channelSidebar.modal.createChannelTitle" : "channelSidebar.modal.createCategoryTitle")}
        </h2>
        <p className="modal-body">{body}</p>
        <label className="field">
          <span className="field-label">{t("channelSidebar.modal.nameLabel")}</span>
          <input
            name="channelName"
            value={name}
            autoComplete="off"
            placeholder={t(isChannel ? "channelSidebar.modal.channelNamePlaceholder" : "channelSidebar.modal.categoryNamePlaceholder")}
            onChange={(e) => setName(e.target.value)}
          />
        </label>
        {isChannel && (
          <>
            <fieldset className="field segmented">
              <legend className="field-label">{t("channelSidebar.modal.typeLabel")}</legend>
              {(["text", "voice"] as const).map((value) => (
                <label key={value} className={`segmented-option${type === value ? " is-active" : ""}`}>
                  <input type="radio" name="channelType" value={value} checked={type === value} onChange={() => setType(value)} />
                  <span aria-hidden="true">{value === "text" ? "#" : "◉"}</span>
                  {t(value === "text" ? "channelSidebar.modal.typeText" : "channelSidebar.modal.typeVoice")}
                </label>
              ))}
            </fieldset>
            <label className="field">
              <span className="field-label">{t("channelSidebar.modal.topicLabel")}</span>
              <textarea
                name="topic"
                rows={2}
                value={topic}
                placeholder={t("channelSidebar.modal.topicPlaceholder")}
                onChange={(e) => setTopic(e.target.value.slice(0, TOPIC_LIMIT))}
              />
              <span className="field-counter">{`${topic.trim().length}/${TOPIC_LIMIT}`}</span>
            </label>
          </>
        )}
        <div className="modal-actions">
          <button type="button" className="button is-ghost" onClick={close} disabled={busy}>
            {t("common.cancel")}
          </button>
          <button type="submit" className="button is-primary" disabled={busy || name.trim() === ""}>
            {busy ? t("common.creating") : t("common.create")}
          </button>
        </div>
      </form>
    </Modal>
  );
}
