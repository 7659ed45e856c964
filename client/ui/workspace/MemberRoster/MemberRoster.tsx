import { useMemo } from "react";
import { groupMembers, memberColor, shownName } from "../../../core/admin/hierarchy";
import type { Role, Server, ServerMember } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { useT } from "../../i18n";
import "./MemberRoster.css";

const NO_MEMBERS: readonly ServerMember[] = [];
const NO_ROLES: readonly Role[] = [];

/**
 * Who is in the active server, grouped as the member list groups them
 * (separately shown roles, online, offline), live from the server store.
 */
export function MemberRoster({ server }: { server: Server }) {
  const t = useT();
  const members = useServerStore((s) => s.members[server.id] ?? NO_MEMBERS);
  const roles = useServerStore((s) => s.roles[server.id] ?? NO_ROLES);
  const groups = useMemo(() => groupMembers(members, roles), [members, roles]);
  return (
    <aside className="member-roster" aria-label={server.name}>
      {groups.map((group) => (
        <section key={group.key} className="member-roster-group">
          <h2 className="member-roster-title">
            {group.key.startsWith("role:") ? group.title : t(group.title)} — {group.members.length}
          </h2>
          <ul>
            {group.members.map((m) => {
              const name = shownName(m);
              const color = memberColor(m, roles);
              return (
                <li key={m.userId} className={`member-roster-row${m.status === "offline" ? " is-offline" : ""}`} data-user-id={m.userId}>
                  <span className="member-roster-avatar">
                    {m.avatarUrl ? <img src={m.avatarUrl} alt="" /> : <span aria-hidden="true">{name.charAt(0).toUpperCase()}</span>}
                    <span className={`presence-dot is-${m.status}`} />
                  </span>
                  <span className="member-roster-name" style={color ? { color } : undefined}>
                    {name}
                  </span>
                  {m.isBot && <span className="voice-mini-bot">{t("common.botBadge")}</span>}
                </li>
              );
            })}
          </ul>
        </section>
      ))}
    </aside>
  );
}
