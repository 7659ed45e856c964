import { useState } from "react";
import { serverPermission } from "../../../core/admin/permissions";
import { createInvite } from "../../../core/admin/serverContent";
import { describeApiError } from "../../../core/api/describeApiError";
import { serverApi } from "../../../core/api/serverApi";
import { inviteLink } from "../../../core/config/endpoints";
import type { Invite } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { useAuthStore } from "../../../core/session/authStore";
import { toast } from "../../../core/toast/toastStore";
import { formatDateTime, useLocale, useT, type Translate } from "../../i18n";
import { inviteAccess, inviteLifetime } from "../settingsRules";
import { SectionHeader, useBusy, useCopied, useLoadedList } from "./shared";

function CopyButtons({ invite, copied, copy }: { invite: Invite; copied: string | null; copy(what: string, text: string): void }) {
  const t = useT();
  const locale = useLocale();
  const k = (what: string) => `${what}:${invite.id}`;
  return (
    <div className="invite-copy-row">
      <button type="button" className="button is-secondary is-small" onClick={() => copy(k("link"), inviteLink(invite.code, locale))}>
        {copied === k("link") ? t("serverSettings.invites.copied") : t("serverSettings.invites.copyLink")}
      </button>
      <button type="button" className="button is-secondary is-small" onClick={() => copy(k("code"), invite.code)}>
        {copied === k("code") ? t("serverSettings.invites.copied") : t("serverSettings.invites.copyCode")}
      </button>
    </div>
  );
}

function lifetimeText(t: Translate, invite: Invite): string {
  const life = inviteLifetime(invite);
  return "days" in life ? t(life.key, { days: life.days, hours: life.hours, minutes: life.minutes }) : t(life.key);
}

export function InvitesSection({ serverId }: { serverId: string }) {
  const t = useT();
  const locale = useLocale();
  const server = useServerStore((s) => s.servers.find((x) => x.id === serverId));
  const me = useAuthStore((s) => s.user?.id ?? null);
  const canCreate = serverPermission(server, me, "CreateInvites");
  const canManage = serverPermission(server, me, "ManageInvites");
  const [permanent, setPermanent] = useState(false);
  const [latest, setLatest] = useState<Invite | null>(null);
  const [busy, run] = useBusy();
  const [copied, copy] = useCopied();
  const [history, setHistory] = useLoadedList(serverId, () => serverApi.getInvites(serverId), "serverSettings.invitesLoadFailed", canManage);
  const i = (k: string, v?: Record<string, string | number>) => t(`serverSettings.invites.${k}`, v);
  const kind = canManage && permanent ? "unlimited" : "24h";

  const create = () =>
    void run("create", async () => {
      const invite = await createInvite(serverId, kind);
      if (!invite) return;
      setLatest(invite);
      setHistory((list) => (list ? [invite, ...list] : list));
    });
  const remove = (invite: Invite) =>
    void run(invite.id, async () => {
      try {
        await serverApi.deleteInvite(serverId, invite.id);
        setHistory((list) => list && list.filter((x) => x.id !== invite.id));
        if (latest?.id === invite.id) setLatest(null);
        toast.info(i("deleteSuccess"));
      } catch (error) {
        toast.error(describeApiError(error, "serverSettings.inviteDeleteFailed"));
      }
    });

  return (
    <>
      <SectionHeader kicker="serverSettings.header.invitesKicker" title="serverSettings.header.invitesTitle" body="serverSettings.header.invitesBody" />
      <div className="settings-card">
        <div className="settings-card-head">
          <h3>{i("createTitle")}</h3>
          <span className="settings-chip">{i(`access.${inviteAccess(canCreate, canManage)}`)}</span>
        </div>
        {!canCreate ? (
          <p className="modal-body">{i("createNoPermission")}</p>
        ) : (
          <>
            <p className="modal-body">{i(canManage ? "createManageBody" : "createOnlyBody")}</p>
            {canManage && (
              <label className="toggle-row">
                <input type="checkbox" name="permanent" checked={permanent} disabled={busy !== null} onChange={(e) => setPermanent(e.target.checked)} />
                <span>
                  <strong>{i("unlimitedTitle")}</strong>
                  <small>{i("unlimitedBody")}</small>
                </span>
              </label>
            )}
            <div className="modal-actions">
              <button type="button" className="button is-primary" data-action="create-invite" disabled={busy !== null} onClick={create}>
                {busy === "create" ? i("createBusy") : i(kind === "unlimited" ? "createUnlimited" : "create24h")}
              </button>
            </div>
            {latest && (
              <div className="invite-card settings-latest-invite">
                <span className="invite-card-label">{i("latestLabel")}</span>
                <code className="invite-link">{inviteLink(latest.code, locale)}</code>
                <CopyButtons invite={latest} copied={copied} copy={copy} />
              </div>
            )}
          </>
        )}
      </div>
      {canManage && (
        <div className="settings-card">
          <h3>{i("historyTitle")}</h3>
          <p className="modal-body">{i("historyBody")}</p>
          {history === null ? (
            <p className="modal-body" role="status">
              {i("loading")}
            </p>
          ) : history.length === 0 ? (
            <p className="modal-body">{i("empty")}</p>
          ) : (
            <ul className="settings-list">
              {history.map((inv) => (
                <li key={inv.id} className="settings-list-item invite-history-item" data-invite-code={inv.code}>
                  <div className="settings-list-main">
                    <code className="invite-code">{inv.code}</code>
                    <span>{i("createdBy", { value: inv.creatorDisplayName })}</span>
                    <span>{i("status", { value: lifetimeText(t, inv) })}</span>
                    <span>{i("uses", { used: inv.useCount, max: inv.maxUses ?? "" })}</span>
                    <span>{i("createdAt", { value: formatDateTime(locale, inv.createdAt) })}</span>
                  </div>
                  <div className="settings-row-actions">
                    <CopyButtons invite={inv} copied={copied} copy={copy} />
                    <button type="button" className="button is-ghost is-small" disabled={busy !== null} onClick={() => remove(inv)}>
                      {busy === inv.id ? i("deleteBusy") : i("delete")}
                    </button>
                  </div>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </>
  );
}
