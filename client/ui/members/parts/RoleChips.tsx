import { useState } from "react";
import { sortRoles } from "../../../core/admin/hierarchy";
import type { Role, ServerMember } from "../../../core/records/types";
import { useT } from "../../i18n";
import { readableInk, useInkScheme } from "../../styles/ink";

/** The member's roles other than the default one, highest first. */
export function memberRoles(member: Pick<ServerMember, "roleIds">, roles: readonly Role[]): Role[] {
  return sortRoles(roles).filter((r) => !r.isSystemDefault && member.roleIds.includes(r.id));
}

export function RoleChips({ roles, limit, emptyKey }: { roles: readonly Role[]; limit?: number; emptyKey: string }) {
  const t = useT();
  const [all, setAll] = useState(false);
  const scheme = useInkScheme();
  if (roles.length === 0) return <p className="member-empty-line">{t(emptyKey)}</p>;
  const shown = all || limit === undefined ? roles : roles.slice(0, limit);
  return (
    <ul className="member-role-chips">
      {shown.map((r) => (
        <li key={r.id} className="member-role-chip" style={r.colorHex ? { borderColor: r.colorHex } : undefined}>
          <span className="member-role-swatch" style={r.colorHex ? { background: r.colorHex } : undefined} aria-hidden="true" />
          <span style={r.colorHex ? { color: readableInk(r.colorHex, scheme) } : undefined}>{r.name}</span>
        </li>
      ))}
      {shown.length < roles.length && (
        <li>
          <button type="button" className="member-role-more" title={t("members.popout.moreRoles")} aria-label={t("members.popout.moreRoles")} onClick={() => setAll(true)}>
            +
          </button>
        </li>
      )}
    </ul>
  );
}
