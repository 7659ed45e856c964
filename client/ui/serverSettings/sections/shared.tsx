import { useCallback, useEffect, useRef, useState } from "react";
import type { ActorContext } from "../../../core/admin/hierarchy";
import { describeApiError } from "../../../core/api/describeApiError";
import type { Role, ServerMember } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { useAuthStore } from "../../../core/session/authStore";
import { useServerActivityStore } from "../../../core/realtime/serverActivity";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";

const NO_ROLES: readonly Role[] = [];
const NO_MEMBERS: readonly ServerMember[] = [];

export const useRoles = (serverId: string) => useServerStore((s) => s.roles[serverId] ?? NO_ROLES);
export const useMembers = (serverId: string) => useServerStore((s) => s.members[serverId] ?? NO_MEMBERS);

/** The acting user in this server, as the hierarchy rules of core/admin read it; null until the server is known. */
export function useActor(serverId: string): ActorContext | null {
  const server = useServerStore((s) => s.servers.find((x) => x.id === serverId));
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const roles = useRoles(serverId);
  const members = useMembers(serverId);
  if (!server || userId === null) return null;
  return { server, userId, me: members.find((m) => m.userId === userId) ?? null, roles };
}

/** The kicker, title and lead text at the top of a section. */
export function SectionHeader({ kicker, title, body }: { kicker: string; title: string; body: string }) {
  const t = useT();
  return (
    <header className="server-settings-header">
      <p className="modal-kicker">{t(kicker)}</p>
      <h2 className="modal-title">{t(title)}</h2>
      <p className="modal-body">{t(body)}</p>
    </header>
  );
}

/**
 * A list that only this dialog shows (bans, logs, invites, emoji, bindings):
 * loaded on open, null while loading, and kept as it was when a reload fails.
 * While open it is read again whenever the hub reports a change in the
 * server; a failure of such a quiet refresh keeps the list without a toast.
 */
export function useLoadedList<T>(serverId: string, load: () => Promise<T[]>, failureKey: string, enabled = true) {
  const [items, setItems] = useState<T[] | null>(null);
  const loadRef = useRef(load);
  loadRef.current = load;
  const mounted = useMounted();
  const reload = useCallback(async () => {
    try {
      const list = await loadRef.current();
      if (mounted.current) setItems(list);
    } catch (error) {
      toast.error(describeApiError(error, failureKey));
      if (mounted.current) setItems((old) => old ?? []);
    }
  }, [failureKey, mounted]);
  useEffect(() => {
    if (enabled) void reload();
  }, [reload, enabled]);
  const tick = useServerActivityStore((s) => s.ticks[serverId] ?? 0);
  const seen = useRef(tick);
  useEffect(() => {
    if (tick === seen.current || !enabled) return;
    seen.current = tick;
    loadRef.current().then(
      (list) => mounted.current && setItems(list),
      () => undefined,
    );
  }, [tick, enabled, mounted]);
  return [items, setItems, reload] as const;
}

/** True while a component is mounted, so a late answer does not set state on a closed section. */
export function useMounted() {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

/** Runs one request at a time per key and says which one is running (for the busy texts). */
export function useBusy() {
  const [busy, setBusy] = useState<string | null>(null);
  const mounted = useMounted();
  const run = async <T,>(key: string, work: () => Promise<T>): Promise<T | undefined> => {
    if (busy !== null) return undefined;
    setBusy(key);
    try {
      return await work();
    } finally {
      if (mounted.current) setBusy(null);
    }
  };
  return [busy, run] as const;
}

// The invite dialog and the invites section copy links the same way.
export { useCopied } from "../../servers/InviteDialog/InviteDialog";
