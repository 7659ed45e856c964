import { useEffect, useState } from "react";
import { getInvitePreview } from "../../core/api/invitePreviews";
import type { InvitePreview } from "../../core/records/types";
import { useServerStore } from "../../core/servers/serverStore";
import { joinInviteFromCard } from "../friends/socialActions";
import { useT } from "../i18n";
import { INVITE_STATUS_KEYS, inviteStatus, serverInitials } from "./inviteStatus";

type Lookup = { state: "loading" } | { state: "failed" } | { state: "ready"; preview: InvitePreview };

/** A server invite posted into a conversation: what it opens, and a button to join or open that server. */
export function InviteCard({ code }: { code: string }) {
  const t = useT();
  const [lookup, setLookup] = useState<Lookup>(code === "" ? { state: "failed" } : { state: "loading" });
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (code === "") return;
    let live = true;
    getInvitePreview(code).then(
      (preview) => live && setLookup({ state: "ready", preview }),
      () => live && setLookup({ state: "failed" }),
    );
    return () => {
      live = false;
    };
  }, [code]);
  const serverId = lookup.state === "ready" ? lookup.preview.serverId : null;
  const isMember = useServerStore((s) => serverId !== null && s.servers.some((x) => x.id === serverId));

  if (lookup.state === "loading") {
    return (
      <div className="dm-invite-card is-loading">
        <p className="kicker">{t("social.inviteCard.kicker")}</p>
        <p className="dm-invite-note">{t("social.inviteCard.loading")}</p>
      </div>
    );
  }
  const preview = lookup.state === "ready" ? lookup.preview : null;
  const status = preview ? inviteStatus(preview) : null;
  const closed = !preview || status === "expired" || status === "usedUp";
  const open = async () => {
    setBusy(true);
    await joinInviteFromCard(code);
    setBusy(false);
  };
  return (
    <div className={`dm-invite-card${closed ? " is-closed" : ""}`}>
      <p className="kicker">{t("social.inviteCard.kicker")}</p>
      {preview && (
        <div className="dm-invite-server">
          <span className="dm-invite-icon" aria-hidden="true">
            {preview.serverIconUrl ? <img src={preview.serverIconUrl} alt="" draggable={false} /> : serverInitials(preview.serverName)}
          </span>
          <span className="dm-invite-text">
            <strong>{preview.serverName}</strong>
            <small>{t("common.membersCount", { count: preview.memberCount })}</small>
          </span>
          <span className={`chip dm-invite-status is-${status}`}>{t(INVITE_STATUS_KEYS[status!])}</span>
        </div>
      )}
      {!preview && <p className="dm-invite-note">{t("social.inviteCard.unavailable")}</p>}
      <button type="button" className="button is-primary is-small" disabled={closed || busy} onClick={() => void open()}>
        {busy ? t("social.inviteCard.opening") : t(isMember ? "social.actions.open" : "social.actions.join")}
      </button>
    </div>
  );
}
