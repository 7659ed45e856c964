import { useEffect, useRef, useState } from "react";
import { serverPermission } from "../../../core/admin/permissions";
import { describeApiError } from "../../../core/api/describeApiError";
import { serverApi } from "../../../core/api/serverApi";
import { inviteLink } from "../../../core/config/endpoints";
import type { Invite } from "../../../core/records/types";
import { useAuthStore } from "../../../core/session/authStore";
import { useServerStore } from "../../../core/servers/serverStore";
import { formatDateTime, useLocale, useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";

const EXPIRY_FORMAT: Intl.DateTimeFormatOptions = { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit" };

/** Shows "Copied" on the pressed button for two seconds. */
export function useCopied(): [string | null, (what: string, text: string) => void] {
  const [copied, setCopied] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const copy = (what: string, text: string) => {
    void navigator.clipboard?.writeText(text).then(() => {
      setCopied(what);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(null), 2000);
    });
  };
  return [copied, copy];
}

/** Creates a fresh invite on open and whenever the permanent switch changes. */
export function InviteDialog({ serverId, onClose }: { serverId: string; onClose(): void }) {
  const t = useT();
  const locale = useLocale();
  const server = useServerStore((s) => s.servers.find((x) => x.id === serverId));
  const me = useAuthStore((s) => s.user?.id ?? null);
  const canCreate = serverPermission(server, me, "CreateInvites");
  const canManage = canCreate && serverPermission(server, me, "ManageInvites");
  const [permanent, setPermanent] = useState(false);
  const [invite, setInvite] = useState<Invite | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [copied, copy] = useCopied();

  useEffect(() => {
    if (!canCreate) return;
    let live = true;
    setBusy(true);
    setError("");
    setInvite(null);
    serverApi
      .createInvite(serverId, permanent ? "unlimited" : "24h")
      .then((created) => live && setInvite(created))
      .catch((e: unknown) => live && setError(describeApiError(e, "invite.error.prepareFailed")))
      .finally(() => live && setBusy(false));
    return () => {
      live = false;
    };
  }, [serverId, permanent, canCreate]);

  const link = invite ? inviteLink(invite.code, locale) : "";
  return (
    <Modal onClose={() => !busy && onClose()} closeOnBackdrop={!busy} className="invite-modal" labelledBy="invite-title">
      <p className="modal-kicker">{t("inviteModal.kicker")}</p>
      <h2 id="invite-title" className="modal-title">
        {server?.name ?? ""}
      </h2>
      {!canCreate ? (
        <p className="modal-body">{t("inviteModal.noPermission")}</p>
      ) : (
        <>
          <p className="modal-body">{t(canManage ? "inviteModal.manageBody" : "inviteModal.createOnlyBody")}</p>
          {canManage && (
            <label className="toggle-row">
              <input type="checkbox" checked={permanent} disabled={busy} onChange={(e) => setPermanent(e.target.checked)} />
              <span>
                <strong>{t("inviteModal.toggleTitle")}</strong>
                <small>{t("inviteModal.toggleBody")}</small>
              </span>
            </label>
          )}
          {error !== "" ? (
            <p className="field-error" role="alert">
              {error}
            </p>
          ) : (
            <div className="invite-card">
              <span className="invite-card-label">{t("inviteModal.codeLabel")}</span>
              <code className="invite-code">{invite ? invite.code : t("inviteModal.preparingCode")}</code>
              {invite && (
                <>
                  <p className="invite-expiry">
                    {invite.expiresAt
                      ? t("inviteModal.expiryAt", { value: formatDateTime(locale, invite.expiresAt, EXPIRY_FORMAT) })
                      : t("inviteModal.expiryUnlimited")}
                  </p>
                  <div className="invite-chips">
                    <span className="chip">{t(invite.expiresAt ? "inviteModal.chip24h" : "inviteModal.chipUnlimited")}</span>
                    <span className="chip">
                      {invite.maxUses !== null ? t("inviteModal.maxUses", { count: invite.maxUses }) : t("inviteModal.unlimitedUses")}
                    </span>
                  </div>
                </>
              )}
              <span className="invite-card-label">{t("inviteModal.linkLabel")}</span>
              <code className="invite-link">{invite ? link : t("inviteModal.preparingLink")}</code>
              <div className="invite-copy-row">
                <button type="button" className="button is-secondary is-small" disabled={!invite} onClick={() => copy("link", link)}>
                  {copied === "link" ? t("serverSettings.invites.copied") : t("serverSettings.invites.copyLink")}
                </button>
                <button type="button" className="button is-secondary is-small" disabled={!invite} onClick={() => invite && copy("code", invite.code)}>
                  {copied === "code" ? t("serverSettings.invites.copied") : t("serverSettings.invites.copyCode")}
                </button>
              </div>
            </div>
          )}
        </>
      )}
      <div className="modal-actions">
        <button type="button" className="button is-primary" disabled={busy} onClick={onClose}>
          {t("inviteModal.closeWindow")}
        </button>
      </div>
    </Modal>
  );
}
