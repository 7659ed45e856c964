import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { shownStatus } from "../../../core/presence/presence";
import { usePresenceStore } from "../../../core/presence/presenceStore";
import { useRealtimeStore } from "../../../core/realtime/realtimeStore";
import type { Role, Server, ServerMember } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { useAuthStore } from "../../../core/session/authStore";
import { useT } from "../../i18n";
import { FIRST_DRAW, footerLabel, memberRows, nextStep, wantsMore, withOwnPresence, type DirectoryView, type ListRow } from "../model/memberList";
import { loadMoreMembers } from "../personActions";
import { MemberRow } from "./MemberRow";
import "../members.css";

type TitleRow = Extract<ListRow, { kind: "title" }>;
type PersonRow = Extract<ListRow, { kind: "member" }>;

/** The flat rows as groups, so each group is a list of its own named by its title. */
function groupRows(rows: readonly ListRow[]): { title: TitleRow | null; members: PersonRow[] }[] {
  const groups: { title: TitleRow | null; members: PersonRow[] }[] = [];
  for (const row of rows) {
    if (row.kind === "title") groups.push({ title: row, members: [] });
    else if (groups.length === 0) groups.push({ title: null, members: [row] });
    else groups[groups.length - 1]!.members.push(row);
  }
  return groups;
}

const NO_MEMBERS: readonly ServerMember[] = [];
const NO_ROLES: readonly Role[] = [];

/**
 * The active server's member directory, grouped and drawn in steps: more rows
 * are drawn (or the next page fetched) while the panel is not filled or the
 * user scrolls near its end.
 */
export function MemberList({ server }: { server: Server }) {
  const t = useT();
  const directory = useServerStore((s) => s.memberDirectory[server.id] ?? NO_MEMBERS);
  const nextCursor = useServerStore((s) => s.memberDirectoryState[server.id]?.nextCursor ?? null);
  const loading = useServerStore((s) => s.memberDirectoryState[server.id]?.loading ?? false);
  const roles = useServerStore((s) => s.roles[server.id] ?? NO_ROLES);
  const meId = useAuthStore((s) => s.user?.id ?? null);
  const hubStatus = useRealtimeStore((s) => s.status);
  const preference = usePresenceStore((s) => s.preference);
  const ownStatus = shownStatus(preference, hubStatus);
  const members = useMemo(() => withOwnPresence(directory, meId, ownStatus), [directory, meId, ownStatus]);
  const [drawn, setDrawn] = useState(FIRST_DRAW);
  const complete = nextCursor === null && !loading;
  const rows = useMemo(() => memberRows(members, roles, drawn, complete), [members, roles, drawn, complete]);
  const view: DirectoryView = { drawn, loaded: members.length, hasNextPage: nextCursor !== null, loading };
  const panel = useRef<HTMLDivElement>(null);
  // Each page is fetched on its own at most once, so a refused page is not asked for in a loop; the button still can.
  const autoFetched = useRef<string | null>(null);

  const step = useCallback(
    (byUser: boolean) => {
      const next = nextStep(view);
      if (next.kind === "draw") setDrawn(next.drawn);
      else if (next.kind === "fetch" && (byUser || autoFetched.current !== nextCursor)) {
        autoFetched.current = nextCursor;
        void loadMoreMembers(server.id);
      }
    },
    [view.drawn, view.loaded, view.hasNextPage, view.loading, nextCursor, server.id],
  );

  const check = useCallback(() => {
    const el = panel.current;
    if (el && wantsMore(el.scrollHeight, el.clientHeight, el.scrollTop)) step(false);
  }, [step]);

  useLayoutEffect(check, [check, rows.length]);
  useEffect(() => {
    window.addEventListener("resize", check);
    return () => window.removeEventListener("resize", check);
  }, [check]);

  if (members.length === 0 && !loading) {
    return (
      <div className="member-placeholder">
        <span className="member-placeholder-dot decorative-motion" aria-hidden="true" />
        <h2>{t("members.placeholder.title")}</h2>
        <p>{t("members.placeholder.body")}</p>
      </div>
    );
  }
  const footer = footerLabel(view);
  return (
    <aside className="member-list" aria-label={server.name} ref={panel} onScroll={check}>
      {groupRows(rows).map(({ title, members: people }, i) => (
        <section key={title?.key ?? i} className="member-group" aria-label={title ? (title.isRole ? title.title : t(title.title)) : undefined}>
          {title && (
            <h2 className="member-group-title">
              {title.isRole ? title.title : t(title.title)}
              {title.count !== null && ` — ${title.count}`}
            </h2>
          )}
          <div role="list">
            {people.map((row) => (
              <MemberRow key={row.key} serverId={server.id} member={row.member} roles={roles} />
            ))}
          </div>
        </section>
      ))}
      {footer && (
        <button type="button" className="button is-ghost is-small member-list-more" disabled={footer === "common.loading"} onClick={() => step(true)}>
          {t(footer)}
        </button>
      )}
    </aside>
  );
}
