import { useId, useState } from "react";
import type { NotificationItem } from "../../core/notifications/mapNotification";
import { markAllRead } from "../../core/notifications/notificationActions";
import { useNotificationStore } from "../../core/notifications/notificationStore";
import { useServerStore } from "../../core/servers/serverStore";
import { formatRelativeTime, useLocale, useT } from "../i18n";
import { Modal } from "../shell/Dialog/Modal";
import { avatarLetter, contextLine, headline, kindLabel, preview } from "./entryText";
import { openEntry } from "./openEntry";
import "./NotificationCenter.css";

/** Entries shown at first and added by each "Load more"; the service sends at most a hundred. */
export const PAGE_SIZE = 30;

function Entry({ item, onOpen }: { item: NotificationItem; onOpen(item: NotificationItem): void }) {
  const t = useT();
  const locale = useLocale();
  const servers = useServerStore((s) => s.servers);
  const channels = useServerStore((s) => s.channels);
  const [imageFailed, setImageFailed] = useState(false);
  const context = contextLine(item, { servers, channels });
  return (
    <li>
      <button
        type="button"
        className={`notification-entry is-${item.type}${item.isRead ? "" : " is-unread"}`}
        onClick={() => onOpen(item)}
      >
        <span className="notification-entry-avatar" aria-hidden="true">
          {item.actorAvatarUrl && !imageFailed ? (
            <img src={item.actorAvatarUrl} alt="" onError={() => setImageFailed(true)} />
          ) : (
            avatarLetter(item)
          )}
        </span>
        <span className="notification-entry-main">
          <span className="notification-entry-meta">
            <span className="notification-entry-kind">
              <KindGlyph item={item} />
              {kindLabel(t, item)}
            </span>
            <time dateTime={item.createdAt}>{formatRelativeTime(locale, item.createdAt)}</time>
          </span>
          <span className="notification-entry-headline">{headline(t, item)}</span>
          <span className="notification-entry-preview">{preview(t, item)}</span>
          {context && <span className="notification-entry-context">{context}</span>}
        </span>
        {!item.isRead && <span className="notification-entry-dot" aria-label={t("notifications.center.unreadMark")} />}
      </button>
    </li>
  );
}

/** Reactions carry their own mark; the other kinds are told apart by their label alone. */
function KindGlyph({ item }: { item: NotificationItem }) {
  if (item.type !== "reaction") return null;
  return (
    <svg className="notification-entry-glyph" viewBox="0 0 16 16" aria-hidden="true">
      <circle cx="8" cy="8" r="6.25" fill="none" stroke="currentColor" strokeWidth="1.5" />
      <circle cx="6" cy="6.75" r="0.9" fill="currentColor" />
      <circle cx="10" cy="6.75" r="0.9" fill="currentColor" />
      <path d="M5.3 9.6c.7 1.1 1.6 1.6 2.7 1.6s2-.5 2.7-1.6" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" />
    </svg>
  );
}

export function NotificationCenter({ onClose }: { onClose(): void }) {
  const t = useT();
  const titleId = useId();
  const notifications = useNotificationStore((s) => s.notifications);
  const unread = useNotificationStore((s) => s.unreadCount);
  const [shown, setShown] = useState(PAGE_SIZE);
  const open = (item: NotificationItem) => {
    onClose();
    void openEntry(item);
  };
  return (
    <Modal onClose={onClose} className="notification-center" labelledBy={titleId}>
      <header className="notification-center-head">
        <div className="notification-center-heading">
          <h2 id={titleId} className="modal-title">
            {t("notifications.center.title")}
          </h2>
          {unread > 0 && <span className="notification-center-chip">{t("notifications.center.unreadCount", { count: unread })}</span>}
        </div>
        <button type="button" className="notification-center-close" aria-label={t("notifications.center.closeAria")} onClick={onClose}>
          ×
        </button>
      </header>
      <div className="notification-center-bar">
        <p className="modal-body">{t(unread > 0 ? "notifications.center.subtitleUnread" : "notifications.center.subtitleEmpty")}</p>
        <button type="button" className="button is-ghost" disabled={notifications.length === 0 || unread === 0} onClick={markAllRead}>
          {t("notifications.center.markAllRead")}
        </button>
      </div>
      {notifications.length === 0 ? (
        <div className="notification-center-empty">
          <strong>{t("notifications.center.emptyTitle")}</strong>
          <p>{t("notifications.center.emptyBody")}</p>
        </div>
      ) : (
        <ul className="notification-center-list" aria-label={t("notifications.center.aria")}>
          {notifications.slice(0, shown).map((item) => (
            <Entry key={item.id} item={item} onOpen={open} />
          ))}
        </ul>
      )}
      {notifications.length > shown && (
        <button type="button" className="button is-ghost notification-center-more" onClick={() => setShown((n) => n + PAGE_SIZE)}>
          {t("notifications.center.loadMore")}
        </button>
      )}
    </Modal>
  );
}
