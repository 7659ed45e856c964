import { memo } from "react";
import { memberColor, shownName } from "../../../core/admin/hierarchy";
import type { Role, ServerMember } from "../../../core/records/types";
import { isMemberLocallyMuted, useSettingsStore } from "../../../core/settings/settingsStore";
import { useT } from "../../i18n";
import { rectOf, useMemberOverlays } from "../memberOverlays";
import { MemberAvatar } from "../parts/MemberAvatar";
import { useReadableInk } from "../../styles/ink";

interface Props {
  serverId: string;
  member: ServerMember;
  roles: readonly Role[];
}

/** One person in the list: a click opens the popout, a right-click the member menu. */
export const MemberRow = memo(function MemberRow({ serverId, member, roles }: Props) {
  const t = useT();
  const locallyMuted = useSettingsStore((s) => isMemberLocallyMuted(s, serverId, member.userId));
  const name = shownName(member);
  const color = useReadableInk(memberColor(member, roles));
  const status = member.isMuted ? t("members.status.serverMuted") : locallyMuted ? t("members.status.localMuted") : t(`presence.${member.status}`);
  const openPopout = (el: HTMLElement) =>
    useMemberOverlays.getState().openPopout({ serverId, userId: member.userId, anchor: rectOf(el), source: "member-list" });
  return (
    <div
      role="listitem"
      tabIndex={0}
      className={`member-card${member.status === "offline" ? " is-offline" : ""}`}
      data-user-id={member.userId}
      onClick={(e) => openPopout(e.currentTarget)}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          openPopout(e.currentTarget);
        }
      }}
      onContextMenu={(e) => {
        e.preventDefault();
        // The menu key and Shift+F10 arrive here too, without a pointer: the menu opens at the row.
        const r = e.currentTarget.getBoundingClientRect();
        const keyboard = e.clientX === 0 && e.clientY === 0;
        useMemberOverlays.getState().openMenu({
          serverId,
          userId: member.userId,
          x: keyboard ? r.left + 24 : e.clientX,
          y: keyboard ? r.bottom : e.clientY,
          source: "member-list",
        });
      }}
    >
      <MemberAvatar url={member.avatarUrl} name={name} status={member.status} />
      <span className="member-card-text">
        <span className="member-card-name">
          <span className="member-card-label" style={color ? { color } : undefined}>
            {name}
          </span>
          {member.isBot && <span className="member-bot-badge">{t("common.botBadge")}</span>}
        </span>
        <span className={`member-card-status${member.isMuted ? " is-danger" : ""}`}>{status}</span>
      </span>
    </div>
  );
});
