import { liftBan } from "../../../core/admin/memberActions";
import { serverApi } from "../../../core/api/serverApi";
import type { Ban } from "../../../core/records/types";
import { toast } from "../../../core/toast/toastStore";
import { formatDateTime, useLocale, useT } from "../../i18n";
import { SectionHeader, useBusy, useLoadedList } from "./shared";

/** Active bans first, newest first within each group. */
function banOrder(a: Ban, b: Ban): number {
  return Number(b.isActive) - Number(a.isActive) || b.createdAt.localeCompare(a.createdAt);
}

export function BansSection({ serverId }: { serverId: string }) {
  const t = useT();
  const locale = useLocale();
  const [bans, setBans] = useLoadedList(serverId, () => serverApi.getBans(serverId), "serverSettings.bansLoadFailed");
  const [busy, run] = useBusy();
  const b = (k: string, v?: Record<string, string | number>) => t(`serverSettings.bans.${k}`, v);
  const when = (iso: string) => formatDateTime(locale, iso);

  const lift = (ban: Ban) =>
    void run(ban.id, async () => {
      const lifted = await liftBan(serverId, ban);
      if (!lifted) return;
      setBans((list) => list && list.map((x) => (x.id === ban.id ? lifted : x)));
      toast.success(b("liftSuccess", { name: ban.displayName || ban.username }));
    });

  const active = bans?.filter((x) => x.isActive).length ?? 0;
  return (
    <>
      <SectionHeader kicker="serverSettings.header.bansKicker" title="serverSettings.bans.title" body="serverSettings.bans.body" />
      <div className="settings-card">
        <div className="settings-card-head">
          <h3>{b("title")}</h3>
          <span className="settings-chip">{b("activeCount", { count: active })}</span>
        </div>
        {bans === null ? (
          <p className="modal-body" role="status">
            {b("loading")}
          </p>
        ) : bans.length === 0 ? (
          <p className="modal-body">{b("empty")}</p>
        ) : (
          <ul className="settings-list">
            {[...bans].sort(banOrder).map((ban) => (
              <li key={ban.id} className={`settings-list-item ban-item${ban.isActive ? " is-active" : " is-lifted"}`} data-user-id={ban.userId}>
                <div className="settings-list-main">
                  <strong>{ban.displayName || ban.username}</strong>
                  <span>{b("createdBy", { value: ban.actorDisplayName })}</span>
                  <span>{b("status", { value: b(ban.isActive ? "statusActive" : "statusLifted") })}</span>
                  <span>{b("createdAt", { value: when(ban.createdAt) })}</span>
                  {ban.liftedAt && <span>{b("liftedAt", { value: when(ban.liftedAt) })}</span>}
                  {ban.reason && <span>{b("reason", { value: ban.reason })}</span>}
                </div>
                {ban.isActive ? (
                  <button type="button" className="button is-secondary is-small" disabled={busy !== null} onClick={() => lift(ban)}>
                    {busy === ban.id ? b("lifting") : b("lift")}
                  </button>
                ) : (
                  <span className="settings-chip is-muted">{b("archive")}</span>
                )}
              </li>
            ))}
          </ul>
        )}
      </div>
    </>
  );
}
