import type { PermissionOverride } from "../records/types";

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

/** The everyone rule is shown first, an empty one made when the service has none. */
export function withEveryoneFirst(rules: readonly PermissionOverride[]): PermissionOverride[] {
  const everyone = rules.find((r) => r.targetType === "Everyone") ?? emptyRule({ targetType: "Everyone" });
  return [everyone, ...rules.filter((r) => r.targetType !== "Everyone")];
}

/** Adds a target unless it is already there. */
export function addTarget(rules: readonly PermissionOverride[], target: OverrideTarget): PermissionOverride[] {
  const rule = emptyRule(target);
  return rules.some((r) => sameTarget(r, rule)) ? [...rules] : [...rules, rule];
}

/** A click under allow (or deny) puts it there and out of the other; again takes it back to neither. */
export function toggleInRule(rule: PermissionOverride, permission: string, side: "allow" | "deny"): PermissionOverride {
  const [own, other] = side === "allow" ? (["allowPermissions", "denyPermissions"] as const) : (["denyPermissions", "allowPermissions"] as const);
  const present = rule[own].includes(permission);
  return {
    ...rule,
    [own]: present ? rule[own].filter((p) => p !== permission) : [...rule[own], permission],
    [other]: rule[other].filter((p) => p !== permission),
  };
}

/** Saving leaves out rules with nothing in them. */
export function rulesToSave(rules: readonly PermissionOverride[]): PermissionOverride[] {
  return rules.filter((r) => r.allowPermissions.length > 0 || r.denyPermissions.length > 0);
}
