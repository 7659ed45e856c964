import { clearMemberTimeout, timedOutMembers } from "../../../core/admin/memberActions";
import { mayModerate, shownName } from "../../../core/admin/hierarchy";
import { auditActionLabel } from "../../../core/admin/serverContent";
import { serverApi } from "../../../core/api/serverApi";
import type { ServerMember } from "../../../core/records/types";
import { toast } from "../../../core/toast/toastStore";
import { formatDateTime, useLocale, useT } from "../../i18n";
import { SectionHeader, useActor, useBusy, useLoadedList, useMembers } from "./shared";

const LOG_TIME: Intl.DateTimeFormatOptions = { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit" };

/** Active timeouts (from the member list the hub keeps current) and the moderation log. */
export function ModerationSection({ serverId }: { serverId: string }) {
  const t = useT();
  const locale = useLocale();
  const actor = useActor(serverId);
  const members = useMembers(serverId);
  const [logs, , reloadLogs] = useLoadedList(serverId, () => serverApi.getModerationLogs(serverId), "serverSettings.auditLogLoadFailed");
  const [busy, run] = useBusy();
  const m = (k: string, v?: Record<string, string | number>) => t(`serverSettings.moderation.${k}`, v);
  const timedOut = timedOutMembers(members);

  const clear = (member: ServerMember) =>
    void run(member.userId, async () => {
      if (!(await clearMemberTimeout(serverId, member.userId))) return;
      toast.success(m("clearTimeoutSuccess", { name: shownName(member) }));
      await reloadLogs();
    });

  return (
    <>
      <SectionHeader kicker="serverSettings.header.moderationKicker" title="serverSettings.header.moderationTitle" body="serverSettings.header.moderationBody" />
      <div className="settings-card">
        <div className="settings-card-head">
          <h3>{m("activeTitle")}</h3>
          <span className="settings-chip">{m("activeCount", { count: timedOut.length })}</span>
        </div>
        <p className="modal-body">{m("activeBody")}</p>
        {timedOut.length === 0 ? (
          <p className="modal-body">{m("activeEmpty")}</p>
        ) : (
          <ul className="settings-list">
            {timedOut.map((member) => (
              <li key={member.userId} className="settings-list-item" data-user-id={member.userId}>
                <div className="settings-list-main">
                  <strong>{shownName(member)}</strong>
                  <span>{m("expiresAt", { value: formatDateTime(locale, member.timedOutUntil!) })}</span>
                </div>
                <button
                  type="button"
                  className="button is-secondary is-small"
                  disabled={busy !== null || !actor || !mayModerate(actor, member, "TimeoutMembers")}
                  onClick={() => clear(member)}
                >
                  {busy === member.userId ? m("clearing") : m("clearTimeout")}
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
      <div className="settings-card">
        <h3>{m("logsTitle")}</h3>
        <p className="modal-body">{m("logsBody")}</p>
        {logs === null ? (
          <p className="modal-body" role="status">
            {m("logsLoading")}
          </p>
        ) : logs.length === 0 ? (
          <p className="modal-body">{m("logsEmpty")}</p>
        ) : (
          <ul className="settings-list audit-list">
            {logs.map((entry) => (
              <li key={entry.id} className="settings-list-item audit-entry" data-action={entry.actionType}>
                <div className="settings-list-main">
                  <span className="audit-line">
                    <strong className="audit-action">{auditActionLabel(entry.actionType)}</strong>
                    <span>{entry.actorDisplayName}</span>
                    <span aria-hidden="true">-&gt;</span>
                    <span className="audit-target">{entry.targetDisplayName}</span>
                  </span>
                  {entry.reason && <span className="audit-reason">{entry.reason}</span>}
                </div>
                <time dateTime={entry.createdAt}>{formatDateTime(locale, entry.createdAt, LOG_TIME)}</time>
              </li>
            ))}
          </ul>
        )}
      </div>
    </>
  );
}
