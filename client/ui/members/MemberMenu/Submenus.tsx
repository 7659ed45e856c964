import { useState } from "react";
import { assignableRoles, shownName, type ActorContext } from "../../../core/admin/hierarchy";
import { toggleMemberRole } from "../../../core/admin/memberActions";
import type { Server, ServerMember } from "../../../core/records/types";
import { memberVolume, isMemberLocallyMuted, useSettingsStore } from "../../../core/settings/settingsStore";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { readableInk, useInkScheme } from "../../styles/ink";

/** Every role the user may grant, toggled one at a time and saved at once. */
export function RolesSubmenu({ ctx, member }: { ctx: ActorContext; member: ServerMember }) {
  const scheme = useInkScheme();
  const t = useT();
  const [pending, setPending] = useState<string | null>(null);
  const toggle = (roleId: string) => {
    setPending(roleId);
    void toggleMemberRole(ctx.server.id, member.userId, roleId).finally(() => setPending(null));
  };
  return (
    <>
      <p className="member-submenu-title">{shownName(member)}</p>
      <p className="member-submenu-help">{t("moderation.menu.rolesHelp")}</p>
      {assignableRoles(ctx).map((role) => {
        const held = member.roleIds.includes(role.id);
        return (
          <label key={role.id} className={`member-role-option${pending !== null && pending !== role.id ? " is-disabled" : ""}`}>
            <input type="checkbox" checked={held} disabled={pending !== null} onChange={() => toggle(role.id)} />
            <span className="member-role-swatch" style={role.colorHex ? { background: role.colorHex } : undefined} aria-hidden="true" />
            <span className="member-role-name" style={role.colorHex ? { color: readableInk(role.colorHex, scheme) } : undefined}>
              {role.name}
            </span>
            <span className="member-role-state">{pending === role.id ? "…" : held ? t("moderation.menu.roleEnabled") : ""}</span>
          </label>
        );
      })}
    </>
  );
}

export function InviteSubmenu({ servers, onPick }: { servers: readonly Server[]; onPick(server: Server): void }) {
  const t = useT();
  return (
    <>
      <p className="member-submenu-help">{t("moderation.menu.inviteHelp")}</p>
      {servers.map((s) => (
        <button key={s.id} type="button" role="menuitem" className="context-menu-item member-invite-option" onClick={() => onPick(s)}>
          <span className="member-invite-name">{s.name}</span>
          <span className="member-invite-count">{t("common.membersCount", { count: s.memberCount })}</span>
        </button>
      ))}
    </>
  );
}

/** Volume and mute that only this device applies to the person. */
export function LocalAudio({ serverId, member }: { serverId: string; member: ServerMember }) {
  const t = useT();
  const volume = useSettingsStore((s) => memberVolume(s, serverId, member.userId));
  const muted = useSettingsStore((s) => isMemberLocallyMuted(s, serverId, member.userId));
  const name = shownName(member);
  return (
    <div className="member-local-audio">
      <label className="member-local-volume">
        <span>{t("moderation.audio.volume")}</span>
        <input
          type="range"
          min={0}
          max={200}
          value={volume}
          aria-label={t("moderation.audio.volumeAria", { name })}
          onChange={(e) => useSettingsStore.getState().setMemberVolume(serverId, member.userId, Number(e.target.value))}
        />
        <span className="member-local-volume-value">{volume}%</span>
      </label>
      <label className="member-local-mute">
        <input
          type="checkbox"
          checked={muted}
          onChange={() => {
            useSettingsStore.getState().setMemberLocallyMuted(serverId, member.userId, !muted);
            toast.info(t(muted ? "moderation.toast.localMuteDisabled" : "moderation.toast.localMuteEnabled", { name }));
          }}
        />
        <span>{t("moderation.audio.localMute")}</span>
      </label>
    </div>
  );
}
