import { t } from "../../ui/i18n";
import { describeApiError } from "../api/describeApiError";
import { serverApi, type RoleInput } from "../api/serverApi";
import type { Role } from "../records/types";
import { reloadServer } from "../servers/serverLoader";
import { useServerStore } from "../servers/serverStore";
import { toast } from "../toast/toastStore";

export const ROLE_NAME_MAX = 64;

/** Pointer travel before a role row starts dragging. */
export const ROLE_DRAG_THRESHOLD_PX = 6;

/** Adds or removes a permission in the editor's list. */
export function togglePermission(list: readonly string[], permission: string): string[] {
  return list.includes(permission) ? list.filter((p) => p !== permission) : [...list, permission];
}

/** What the editor sends; the default role keeps everything but its permissions. */
export function roleUpdateBody(role: Role, draft: RoleInput): RoleInput {
  if (!role.isSystemDefault) return { ...draft, name: draft.name.slice(0, ROLE_NAME_MAX) };
  return {
    name: role.name,
    colorHex: role.colorHex,
    permissions: draft.permissions,
    displaySeparately: role.displaySeparately,
    mentionable: role.mentionable,
  };
}

export async function saveRole(serverId: string, role: Role, draft: RoleInput): Promise<Role | null> {
  try {
    const saved = await serverApi.updateRole(serverId, role.id, roleUpdateBody(role, draft));
    const roles = useServerStore.getState().roles[serverId] ?? [];
    useServerStore.getState().setRoles(serverId, roles.map((r) => (r.id === saved.id ? saved : r)));
    void reloadServer(serverId).catch(() => undefined);
    return saved;
  } catch (error) {
    toast.error(describeApiError(error, "serverSettings.roleUpdateFailed"));
    return null;
  }
}

/**
 * The order after dropping the role at `from` onto `dropIndex` of the list of
 * non-default roles (highest first). Roles the user may not manage stay on
 * top, so the drop is clamped below them. Null when nothing moved.
 */
export function reorderedRoleIds(ordered: readonly Role[], from: number, dropIndex: number, lockedCount: number): string[] | null {
  if (from < 0 || from >= ordered.length) return null;
  const clamped = Math.min(Math.max(dropIndex, lockedCount), ordered.length);
  const ids = ordered.map((r) => r.id);
  const [moved] = ids.splice(from, 1);
  ids.splice(from < clamped ? clamped - 1 : clamped, 0, moved!);
  return ids.every((id, i) => id === ordered[i]!.id) ? null : ids;
}

export async function reorderRoles(serverId: string, roleIds: string[]): Promise<boolean> {
  try {
    await serverApi.reorderRoles(serverId, roleIds);
    await reloadServer(serverId).catch(() => undefined);
    toast.success(t("serverSettings.roles.reorderSuccess"));
    return true;
  } catch (error) {
    toast.error(describeApiError(error, "serverSettings.roleReorderFailed"));
    return false;
  }
}

/** A new role: the service picks its name and place; the server is reloaded so it shows. */
export async function createRole(serverId: string): Promise<Role | null> {
  try {
    const role = await serverApi.createRole(serverId);
    await reloadServer(serverId).catch(() => undefined);
    return role;
  } catch (error) {
    toast.error(describeApiError(error, "serverSettings.roleCreateFailed"));
    return null;
  }
}

/** The default role is never deleted; others after the caller's confirmation. */
export async function deleteRole(serverId: string, role: Role): Promise<boolean> {
  if (role.isSystemDefault) return false;
  try {
    await serverApi.deleteRole(serverId, role.id);
    await reloadServer(serverId).catch(() => undefined);
    return true;
  } catch (error) {
    toast.error(describeApiError(error, "serverSettings.roleDeleteFailed"));
    return false;
  }
}
