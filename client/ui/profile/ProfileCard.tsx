import { useRef, useState } from "react";
import { applyPresenceChoice, shownStatus } from "../../core/presence/presence";
import { usePresenceStore } from "../../core/presence/presenceStore";
import { useRealtimeStore } from "../../core/realtime/realtimeStore";
import { PRESENCE_VALUES, type Presence } from "../../core/records/types";
import { useServerStore } from "../../core/servers/serverStore";
import { useAuthStore } from "../../core/session/authStore";
import { useWorkspaceStore } from "../../core/workspace/workspaceStore";
import { useMemberOverlays } from "../members";
import { ContextMenu, MenuItem, type MenuPosition } from "../shell/ContextMenu/ContextMenu";
import { useDialogStore } from "../shell/dialogs";
import type { SettingsTab } from "../userSettings/tabs";
import { useVoiceLocation, VoiceConnectionBadge, VoiceControls, VoiceShareButtons } from "../voice/VoiceControls";
import { ConnectionBadge } from "./ConnectionBadge";
import "./ProfileCard.css";

// The card's own labels are fixed Turkish texts in both languages, like the tray's.
const PRESENCE_LABELS: Readonly<Record<Presence, string>> = {
  online: "Çevrim içi",
  idle: "Dışarıda",
  dnd: "Meşgul",
  offline: "Çevrim dışı",
};

/** The chosen presence in its menu; the button shows what others see (offline while the hub is down). */
function PresenceChooser() {
  const preference = usePresenceStore((s) => s.preference);
  const shown = shownStatus(preference, useRealtimeStore((s) => s.status));
  const trigger = useRef<HTMLButtonElement>(null);
  const location = useVoiceLocation()?.text ?? null;
  const [menu, setMenu] = useState<MenuPosition | null>(null);
  const [saving, setSaving] = useState(false);
  const choose = (value: Presence) => {
    setMenu(null);
    setSaving(true);
    void applyPresenceChoice(value).finally(() => setSaving(false));
  };
  const label = location ?? (saving ? "Kaydediliyor..." : PRESENCE_LABELS[shown]);
  return (
    <>
      <button
        ref={trigger}
        type="button"
        className={`profile-presence-button is-${shown}${location ? " is-voice-active" : ""}`}
        aria-haspopup="menu"
        aria-expanded={menu !== null}
        title={location ?? undefined}
        onClick={(e) => {
          const box = e.currentTarget.getBoundingClientRect();
          setMenu((open) => (open ? null : { x: box.left, y: Math.max(8, box.top - 172) }));
        }}
      >
        <span className={`presence-dot is-${shown}`} aria-hidden="true" />
        <span className="profile-presence-text">{label}</span>
      </button>
      {menu && (
        <ContextMenu at={menu} onClose={() => setMenu(null)} label={PRESENCE_LABELS[preference]} className="presence-menu" anchor={trigger}>
          {PRESENCE_VALUES.map((value) => (
            <MenuItem key={value} onSelect={() => choose(value)}>
              <span className={`presence-dot is-${value}`} aria-hidden="true" />
              {PRESENCE_LABELS[value]}
              {value === preference && <span className="presence-check"> ✓</span>}
            </MenuItem>
          ))}
        </ContextMenu>
      )}
    </>
  );
}

/**
 * The signed-in user at the foot of the side column: who, how connected, the
 * presence choice, the voice controls while in voice, and the ways into the
 * settings and out of the app.
 */
export function ProfileCard() {
  const user = useAuthStore((s) => s.user);
  const preference = usePresenceStore((s) => s.preference);
  const hub = useRealtimeStore((s) => s.status);
  const openDialog = useDialogStore((s) => s.open);
  const [leaving, setLeaving] = useState(false);
  if (!user) return null;
  const name = user.displayName || user.username;
  const shown = shownStatus(preference, hub);
  const settings = (tab: SettingsTab) => openDialog({ kind: "userSettings", tab });
  const openProfile = () => {
    const { activeServerId } = useServerStore.getState();
    const inServer = useWorkspaceStore.getState().activeWorkspace === "server" && activeServerId !== null;
    useMemberOverlays.getState().openProfile(inServer ? { userId: user.id, serverId: activeServerId } : { userId: user.id });
  };

  return (
    <section className="profile-card" aria-label={name}>
      <div className="profile-card-head">
        <button type="button" className="profile-avatar" aria-label="Profili aç" title="Profili aç" onClick={openProfile}>
          {user.avatarUrl ? <img src={user.avatarUrl} alt="" /> : <span aria-hidden="true">{name.charAt(0).toUpperCase()}</span>}
          <span className={`presence-dot is-${shown}`} />
        </button>
        <button type="button" className="profile-names" onClick={() => settings("profile")}>
          <strong>{name}</strong>
          <span>@{user.username}</span>
        </button>
        <span className="profile-badges">
          <ConnectionBadge />
          <VoiceConnectionBadge />
        </span>
      </div>
      <div className="profile-card-presence">
        <PresenceChooser />
        <VoiceControls />
      </div>
      <div className="profile-card-actions">
        <button type="button" className="button is-ghost is-small" onClick={() => settings("profile")}>
          Profil
        </button>
        <VoiceShareButtons />
        <button type="button" className="button is-ghost is-small" onClick={() => settings("audio")}>
          Ayarlar
        </button>
        <button
          type="button"
          className="button is-ghost is-small profile-logout"
          disabled={leaving}
          onClick={() => {
            setLeaving(true);
            void useAuthStore.getState().logout();
          }}
        >
          Çıkış yap
        </button>
      </div>
    </section>
  );
}
