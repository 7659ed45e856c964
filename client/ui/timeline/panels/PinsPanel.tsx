import { useEffect, useState } from "react";
import { describeApiError } from "../../../core/api/describeApiError";
import { messageApi } from "../../../core/api/messageApi";
import { useChannelMessageStore } from "../../../core/messages/channelMessageStore";
import type { Message } from "../../../core/records/types";
import { formatDate, useLocale, useT } from "../../i18n";
import { pinSummary } from "../model/summary";
import { useMentionNames } from "../content/MessageText";
import { usePinsRefresh } from "./pinsRefresh";

type Pins = { state: "loading" } | { state: "error"; text: string } | { state: "ready"; list: Message[] };

const PIN_TIME: Intl.DateTimeFormatOptions = { day: "2-digit", month: "short", hour: "2-digit", minute: "2-digit" };

/** The channel's pinned messages, loaded on every open and after every pin change here. */
export function PinsPanel({ serverId, channelId, onClose }: { serverId: string; channelId: string; onClose(): void }) {
  const t = useT();
  const locale = useLocale();
  const version = usePinsRefresh((s) => s.version);
  const names = useMentionNames(serverId);
  const [pins, setPins] = useState<Pins>({ state: "loading" });
  useEffect(() => {
    let live = true;
    setPins({ state: "loading" });
    messageApi
      .getPins(channelId)
      .then((list) => live && setPins({ state: "ready", list }))
      .catch((error) => live && setPins({ state: "error", text: describeApiError(error, "chat.pinsLoadFailed") }));
    return () => {
      live = false;
    };
  }, [channelId, version]);
  const jump = (m: Message) => {
    useChannelMessageStore.getState().queueJumpTarget({ serverId, channelId, messageId: m.id, source: "reply" });
    onClose();
  };
  return (
    <aside className="floating-panel pins-panel" aria-label={t("chat.pins.panelTitle")}>
      <header className="floating-panel-head">
        <div>
          <p className="kicker">{t("chat.pins.kicker")}</p>
          <h2>{t("chat.pins.panelTitle")}</h2>
          <p className="floating-panel-sub">{pins.state === "ready" ? t("chat.pins.count", { count: pins.list.length }) : t("common.loading")}</p>
        </div>
        <button type="button" className="icon-button" aria-label={t("chat.pins.closeAria")} title={t("chat.pins.closeAria")} onClick={onClose}>
          ×
        </button>
      </header>
      <div className="floating-panel-body">
        {pins.state === "loading" && <p className="floating-panel-note">{t("chat.pins.loading")}</p>}
        {pins.state === "error" && (
          <div className="floating-panel-error">
            <strong>{t("chat.pins.errorTitle")}</strong>
            <p>{pins.text}</p>
          </div>
        )}
        {pins.state === "ready" && pins.list.length === 0 && <p className="floating-panel-note">{t("chat.pins.empty")}</p>}
        {pins.state === "ready" &&
          pins.list.map((m) => (
            <button key={m.id} type="button" className="panel-entry" onClick={() => jump(m)}>
              <span className="panel-entry-head">
                <strong>{m.authorDisplayName}</strong>
                <time>{formatDate(locale, m.pinnedAt ?? m.createdAt, PIN_TIME)}</time>
              </span>
              <span className="panel-entry-text">{pinSummary(m, names)}</span>
            </button>
          ))}
      </div>
    </aside>
  );
}
