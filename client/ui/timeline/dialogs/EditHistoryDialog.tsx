import { useEffect, useState } from "react";
import { describeApiError } from "../../../core/api/describeApiError";
import { messageApi } from "../../../core/api/messageApi";
import type { Message } from "../../../core/records/types";
import { formatTime, useLocale, useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";
import { MessageText } from "../content/MessageText";

type Revision = { id: string; content: string; capturedAt: string };
type Loaded = { state: "loading" } | { state: "error"; text: string } | { state: "ready"; list: Revision[] };

export function EditHistoryDialog({ serverId, channelId, message, onClose }: { serverId: string; channelId: string; message: Message; onClose(): void }) {
  const t = useT();
  const locale = useLocale();
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  useEffect(() => {
    let live = true;
    messageApi
      .getRevisions(channelId, message.id)
      .then((list) => live && setLoaded({ state: "ready", list }))
      .catch((error) => live && setLoaded({ state: "error", text: describeApiError(error, "chat.revisions.loadFailed") }));
    return () => {
      live = false;
    };
  }, [channelId, message.id]);
  return (
    <Modal onClose={onClose} labelledBy="history-title" className="timeline-dialog">
      <p className="modal-kicker">{t("chat.revisions.kicker")}</p>
      <h2 id="history-title" className="modal-title">
        {t("chat.revisions.title")}
      </h2>
      <p className="modal-body">{t("chat.revisions.subtitle")}</p>
      <ol className="revision-list">
        <li className="revision is-current">
          <span className="revision-when">{t("chat.revisions.current")}</span>
          <p className="revision-text">
            <MessageText content={message.content} serverId={serverId} />
          </p>
        </li>
        {loaded.state === "loading" && <li className="floating-panel-note">{t("common.loading")}</li>}
        {loaded.state === "error" && <li className="floating-panel-error-line">{loaded.text}</li>}
        {loaded.state === "ready" && loaded.list.length === 0 && <li className="floating-panel-note">{t("chat.revisions.empty")}</li>}
        {loaded.state === "ready" &&
          [...loaded.list].reverse().map((r) => (
            <li key={r.id} className="revision">
              <time className="revision-when">{formatTime(locale, r.capturedAt)}</time>
              <p className="revision-text">
                <MessageText content={r.content} serverId={serverId} />
              </p>
            </li>
          ))}
      </ol>
      <div className="modal-actions">
        <button type="button" className="button is-ghost" onClick={onClose}>
          {t("common.close")}
        </button>
      </div>
    </Modal>
  );
}
