import type { PermissionOverride, Role, ServerMember } from "../records/types";
import { sortRoles } from "./hierarchy";

export type OverrideTarget =
  | { targetType: "Everyone" }
  | { targetType: "Role"; roleId: string }
  | { targetType: "Member"; userId: string };

export function emptyRule(target: OverrideTarget): PermissionOverride {
  return {
    targetType: target.targetType,
    targetRoleId: target.targetType === "Role" ? target.roleId : null,
    targetUserId: target.targetType === "Member" ? target.userId : null,
    allowPermissions: [],
    denyPermissions: [],
  };
}

const sameTarget = (a: PermissionOverride, b: PermissionOverride) =>
  a.targetType === b.targetType && a.targetRoleId === b.targetRoleId && a.targetUserId === b.targetUserId;

/** The sidebar dialog shows the everyone rule first, adding an empty one when missing. */
export function withEveryoneFirst(rules: readonly PermissionOverride[]): PermissionOverride[] {
  const everyone = rules.find((r) => r.targetType === "Everyone") ?? emptyRule({ targetType: "Everyone" });
  return [everyone, ...rules.filter((r) => r.targetType !== "Everyone")];
}

/** Adds a target unless it is already there. */
export function addTarget(rules: readonly PermissionOverride[], target: OverrideTarget): PermissionOverride[] {
  const rule = emptyRule(target);
  return rules.some((r) => sameTarget(r, rule)) ? [...rules] : [...rules, rule];
}

/** Sidebar dialog: a click under allow (or deny) puts it there and out of the other; again removes it. */
export function toggleInRule(rule: PermissionOverride, permission: string, side: "allow" | "deny"): PermissionOverride {
  const [own, other] = side === "allow" ? (["allowPermissions", "denyPermissions"] as const) : (["denyPermissions", "allowPermissions"] as const);
  const present = rule[own].includes(permission);
  return {
    ...rule,
    [own]: present ? rule[own].filter((p) => p !== permission) : [...rule[own], permission],
    [other]: rule[other].filter((p) => p !== permission),
  };
}

/** On save the sidebar dialog leaves out rules with nothing in them. */
export function rulesToSave(rules: readonly PermissionOverride[]): PermissionOverride[] {
  return rules.filter((r) => r.allowPermissions.length > 0 || r.denyPermissions.length > 0);
}

/** Settings section: not allowed → allowed; allowed → denied. */
export function cycleInRule(rule: PermissionOverride, permission: string): PermissionOverride {
  if (rule.allowPermissions.includes(permission)) {
    return {
      ...rule,
      allowPermissions: rule.allowPermissions.filter((p) => p !== permission),
      denyPermissions: [...rule.denyPermissions.filter((p) => p !== permission), permission],
    };
  }
  return {
    ...rule,
    allowPermissions: [...rule.allowPermissions, permission],
    denyPermissions: rule.denyPermissions.filter((p) => p !== permission),
  };
}

/** A new rule in the settings section targets the highest role other than the default one. */
export function newSettingsRule(roles: readonly Role[]): PermissionOverride {
  const top = sortRoles(roles).find((r) => !r.isSystemDefault);
  return top ? emptyRule({ targetType: "Role", roleId: top.id }) : emptyRule({ targetType: "Everyone" });
}

/** Changing a rule's target type picks the first role or member of the lists. */
export function retarget(
  rule: PermissionOverride,
  type: PermissionOverride["targetType"],
  roles: readonly Role[],
  members: readonly ServerMember[],
): PermissionOverride {
  const roleId = type === "Role" ? (sortRoles(roles)[0]?.id ?? null) : null;
  const userId = type === "Member" ? (members[0]?.userId ?? null) : null;
  return { ...rule, targetType: type, targetRoleId: roleId, targetUserId: userId };
}
