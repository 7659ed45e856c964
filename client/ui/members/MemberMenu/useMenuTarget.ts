import type { ActorContext } from "../../../core/admin/hierarchy";
import type { Role, Server, ServerMember } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { useAuthStore } from "../../../core/session/authStore";

const NO_ROLES: readonly Role[] = [];

/** A member of a server from either of the store's lists (the directory may hold people the full list lacks). */
export function findMember(serverId: string, userId: string): ServerMember | undefined {
  const s = useServerStore.getState();
  return s.members[serverId]?.find((m) => m.userId === userId) ?? s.memberDirectory[serverId]?.find((m) => m.userId === userId);
}

/** The member, the server and the acting user's context, read live so open surfaces follow changes. */
export function useMemberTarget(serverId: string, userId: string): { server: Server; member: ServerMember; ctx: ActorContext } | null {
  const server = useServerStore((s) => s.servers.find((x) => x.id === serverId) ?? null);
  const member = useServerStore(
    (s) => s.members[serverId]?.find((m) => m.userId === userId) ?? s.memberDirectory[serverId]?.find((m) => m.userId === userId) ?? null,
  );
  const meId = useAuthStore((s) => s.user?.id ?? null);
  const me = useServerStore(
    (s) => s.members[serverId]?.find((m) => m.userId === meId) ?? s.memberDirectory[serverId]?.find((m) => m.userId === meId) ?? null,
  );
  const roles = useServerStore((s) => s.roles[serverId] ?? NO_ROLES);
  if (!server || !member || !meId) return null;
  return { server, member, ctx: { server, userId: meId, me, roles } };
}
