import { useState } from "react";
import { applyPresenceChoice, shownStatus } from "../../../core/presence/presence";
import { usePresenceStore } from "../../../core/presence/presenceStore";
import { useRealtimeStore } from "../../../core/realtime/realtimeStore";
import { signalBars } from "../../../core/realtime/signalBars";
import { PRESENCE_VALUES, type Presence } from "../../../core/records/types";
import { useAuthStore } from "../../../core/session/authStore";
import { ContextMenu, MenuItem, type MenuPosition } from "../../shell/ContextMenu/ContextMenu";
import "./UserPanel.css";

// The card's own labels are fixed Turkish texts in both languages, like the tray's.
const PRESENCE_LABELS: Readonly<Record<Presence, string>> = {
  online: "Çevrim içi",
  idle: "Dışarıda",
  dnd: "Meşgul",
  offline: "Çevrim dışı",
};

function ConnectionBars() {
  const status = useRealtimeStore((s) => s.status);
  const latency = useRealtimeStore((s) => s.latencyMs);
  const { bars, tone, tooltip } = signalBars(status, latency);
  return (
    <span className={`profile-connection-badge is-${tone}`} title={tooltip} aria-label={tooltip}>
      {[5, 8, 11, 14].map((height, i) => (
        <span key={height} className={`profile-connection-bar is-h${height}${i < bars ? " is-lit" : ""}`} />
      ))}
    </span>
  );
}

/**
 * The signed-in user at the foot of the side column: who, how connected,
 * the presence choice, and signing out.
 */
export function UserPanel() {
  const user = useAuthStore((s) => s.user);
  const preference = usePresenceStore((s) => s.preference);
  const hub = useRealtimeStore((s) => s.status);
  const [menu, setMenu] = useState<MenuPosition | null>(null);
  const [saving, setSaving] = useState(false);
  const [leaving, setLeaving] = useState(false);
  if (!user) return null;
  const name = user.displayName || user.username;
  const shown = shownStatus(preference, hub);

  const choose = (value: Presence) => {
    setMenu(null);
    setSaving(true);
    void applyPresenceChoice(value).finally(() => setSaving(false));
  };
  return (
    <section className="profile-card" aria-label={name}>
      <div className="profile-card-head">
        <span className="profile-avatar">
          {user.avatarUrl ? <img src={user.avatarUrl} alt="" /> : <span aria-hidden="true">{name.charAt(0).toUpperCase()}</span>}
          <span className={`presence-dot is-${shown}`} />
        </span>
        <span className="profile-names">
          <strong>{name}</strong>
          <span>@{user.username}</span>
        </span>
        <ConnectionBars />
      </div>
      <div className="profile-card-actions">
        <button
          type="button"
          className={`profile-presence-button is-${preference}`}
          aria-haspopup="menu"
          onClick={(e) => {
            const box = e.currentTarget.getBoundingClientRect();
            setMenu((open) => (open ? null : { x: box.left, y: Math.max(8, box.top - 172) }));
          }}
        >
          <span className={`presence-dot is-${preference}`} aria-hidden="true" />
          {saving ? "Kaydediliyor..." : PRESENCE_LABELS[preference]}
        </button>
        <button
          type="button"
          className="button is-ghost profile-logout"
          disabled={leaving}
          onClick={() => {
            setLeaving(true);
            void useAuthStore.getState().logout();
          }}
        >
          Çıkış yap
        </button>
      </div>
      {menu && (
        <ContextMenu at={menu} onClose={() => setMenu(null)} label={PRESENCE_LABELS[preference]} className="presence-menu">
          {PRESENCE_VALUES.map((value) => (
            <MenuItem key={value} onSelect={() => choose(value)}>
              <span className={`presence-dot is-${value}`} aria-hidden="true" />
              {PRESENCE_LABELS[value]}
              {value === preference && <span className="presence-check"> ✓</span>}
            </MenuItem>
          ))}
        </ContextMenu>
      )}
    </section>
  );
}
