import { addTarget, toggleInRule, type OverrideTarget } from "../../../core/admin/overrides";
import { OVERRIDE_GROUPS, permissionTextKeys, serverPermission } from "../../../core/admin/permissions";
import type { PermissionOverride, Role, ServerMember } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { useAuthStore } from "../../../core/session/authStore";
import { compareText } from "../../../core/text/collation";
import { useT, type Translate } from "../../i18n";

const NO_ROLES: readonly Role[] = [];
const NO_MEMBERS: readonly ServerMember[] = [];
const PERMISSIONS = OVERRIDE_GROUPS.flatMap((g) => g.permissions);

const memberName = (m: ServerMember) => m.nickname?.trim() || m.displayName || m.username;
const ruleKey = (r: PermissionOverride) => `${r.targetType}:${r.targetRoleId ?? ""}:${r.targetUserId ?? ""}`;

function ruleTitle(t: Translate, rule: PermissionOverride, roles: readonly Role[], members: readonly ServerMember[]): [string, string] {
  if (rule.targetType === "Everyone") return ["@everyone", t("channelSidebar.permissions.baseAccess")];
  if (rule.targetType === "Role") {
    const role = roles.find((r) => r.id === rule.targetRoleId);
    return [role?.name ?? t("serverSettings.permissions.targetTypeRole"), t("channelSidebar.permissions.roleRule")];
  }
  const member = members.find((m) => m.userId === rule.targetUserId);
  return [member ? memberName(member) : t("serverSettings.permissions.targetTypeMember"), t("channelSidebar.permissions.memberRule")];
}

function RuleCard({ rule, roles, members, mayChange, onChange, onRemove }: {
  rule: PermissionOverride;
  roles: readonly Role[];
  members: readonly ServerMember[];
  mayChange(permission: string): boolean;
  onChange(rule: PermissionOverride): void;
  onRemove(): void;
}) {
  const t = useT();
  const [title, subtitle] = ruleTitle(t, rule, roles, members);
  const group = (side: "allow" | "deny") => {
    const held = side === "allow" ? rule.allowPermissions : rule.denyPermissions;
    return (
      <div className={`permission-rule-group is-${side}`}>
        <span className="permission-rule-group-title">{t(`serverSettings.permissions.${side}`)}</span>
        <div className="permission-toggles">
          {PERMISSIONS.map((p) => (
            <button
              key={p}
              type="button"
              className={`permission-toggle${held.includes(p) ? " is-on" : ""}`}
              aria-pressed={held.includes(p)}
              data-permission={p}
              disabled={!mayChange(p)}
              title={mayChange(p) ? undefined : t("serverSettings.permissions.notGrantable")}
              onClick={() => onChange(toggleInRule(rule, p, side))}
            >
              {t(permissionTextKeys(p).label)}
            </button>
          ))}
        </div>
      </div>
    );
  };
  return (
    <div className="permission-rule-card" data-rule={ruleKey(rule)}>
      <div className="permission-rule-head">
        <div>
          <strong>{title}</strong>
          <span>{subtitle}</span>
        </div>
        {rule.targetType !== "Everyone" && (
          <button type="button" className="button is-ghost" onClick={onRemove}>
            {t("serverSettings.permissions.remove")}
          </button>
        )}
      </div>
      {group("allow")}
      {group("deny")}
    </div>
  );
}

/**
 * The allow and deny rules of one channel or category, as the sidebar dialog
 * and the server settings section both edit them: the everyone rule first
 * (the caller loads them through `withEveryoneFirst`), targets added from two
 * pickers and never twice, each permission allowed, denied or neither. The
 * caller saves `rulesToSave` of the list. A permission the user does not hold
 * in the server cannot be granted or taken away here.
 */
export function PermissionRulesEditor({ serverId, rules, onChange }: {
  serverId: string;
  rules: readonly PermissionOverride[];
  onChange(next: PermissionOverride[]): void;
}) {
  const t = useT();
  const server = useServerStore((s) => s.servers.find((x) => x.id === serverId));
  const me = useAuthStore((s) => s.user?.id ?? null);
  const mayChange = (permission: string) => !!server && serverPermission(server, me, permission as never);
  const roles = useServerStore((s) => s.roles[serverId] ?? NO_ROLES);
  const members = useServerStore((s) => s.members[serverId] ?? NO_MEMBERS);
  const add = (target: OverrideTarget) => onChange(addTarget(rules, target));
  const roleChoices = roles.filter((r) => !r.isSystemDefault).sort((a, b) => compareText(a.name, b.name));
  const memberChoices = [...members].sort((a, b) => compareText(memberName(a), memberName(b)));
  return (
    <>
      <div className="permission-pickers">
        <label className="field">
          <span className="field-label">{t("channelSidebar.permissions.addRoleRule")}</span>
          <select value="" onChange={(e) => e.target.value && add({ targetType: "Role", roleId: e.target.value })}>
            <option value="">{t("channelSidebar.permissions.selectRole")}</option>
            {roleChoices.map((r) => (
              <option key={r.id} value={r.id}>
                {r.name}
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          <span className="field-label">{t("channelSidebar.permissions.addMemberRule")}</span>
          <select value="" onChange={(e) => e.target.value && add({ targetType: "Member", userId: e.target.value })}>
            <option value="">{t("channelSidebar.permissions.selectMember")}</option>
            {memberChoices.map((m) => (
              <option key={m.userId} value={m.userId}>
                {memberName(m)}
              </option>
            ))}
          </select>
        </label>
      </div>
      <div className="permission-rules">
        {rules.map((rule, i) => (
          <RuleCard
            key={ruleKey(rule)}
            rule={rule}
            roles={roles}
            members={members}
            mayChange={mayChange}
            onChange={(next) => onChange(rules.map((r, j) => (j === i ? next : r)))}
            onRemove={() => onChange(rules.filter((_, j) => j !== i))}
          />
        ))}
      </div>
    </>
  );
}
