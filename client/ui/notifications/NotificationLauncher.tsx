import { useState } from "react";
import { useNotificationStore } from "../../core/notifications/notificationStore";
import { unreadBadge } from "../../core/readState/readStateStore";
import { useT } from "../i18n";
import { NotificationCenter } from "./NotificationCenter";

/** The bell in the server rail: rings with a badge while anything is unread, and toggles the centre. */
export function NotificationLauncher() {
  const t = useT();
  const unread = useNotificationStore((s) => s.unreadCount);
  const [open, setOpen] = useState(false);
  const badge = unreadBadge(unread);
  return (
    <>
      <button
        type="button"
        className={`server-dock-button notification-launcher${badge ? " is-attention" : ""}${open ? " is-active" : ""}`}
        aria-label={badge ? `${t("notifications.center.open")}, ${badge}` : t("notifications.center.open")}
        title={t("notifications.center.open")}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
      >
        <svg className="notification-launcher-bell" viewBox="0 0 24 24" aria-hidden="true">
          <path
            d="M12 3.5a5.5 5.5 0 0 0-5.5 5.5v3.2c0 .8-.3 1.6-.8 2.2L4.5 16h15l-1.2-1.6c-.5-.6-.8-1.4-.8-2.2V9A5.5 5.5 0 0 0 12 3.5Z"
            fill="none"
            stroke="currentColor"
            strokeWidth="1.7"
            strokeLinejoin="round"
          />
          <path d="M9.8 18.8a2.3 2.3 0 0 0 4.4 0" fill="none" stroke="currentColor" strokeWidth="1.7" strokeLinecap="round" />
          {badge && <circle className="notification-launcher-ring" cx="18" cy="5.5" r="3" />}
        </svg>
        {badge && <span className="server-dock-badge notification-launcher-badge">{badge}</span>}
      </button>
      {open && <NotificationCenter onClose={() => setOpen(false)} />}
    </>
  );
}
