import { useEffect, useRef, useState } from "react";
import { shownName } from "../../../core/admin/hierarchy";
import {
  DEFAULT_TIMEOUT_PRESET,
  TIMEOUT_PRESETS,
  applyTimeout,
  banMember,
  defaultCustomTimeoutEnd,
  kickMember,
  timeoutRequest,
} from "../../../core/admin/memberActions";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";
import { useMemberOverlays, type ModerationRequest } from "../memberOverlays";
import { useMemberTarget } from "../MemberMenu/useMenuTarget";

const PRESET_KEYS: Record<number, string> = { 30: "30m", 60: "1h", 360: "6h", 1440: "24h", 4320: "3d", 10080: "7d" };
const TEXTS = {
  kick: { title: "moderation.dialog.kickTitle", body: "moderation.dialog.kickBody", action: "moderation.menu.kick", busy: "moderation.dialog.kickBusy" },
  timeout: { title: "moderation.dialog.timeoutTitle", body: "moderation.dialog.timeoutBody", action: "moderation.menu.timeoutApply", busy: "moderation.dialog.timeoutBusy" },
  ban: { title: "moderation.dialog.banTitle", body: "moderation.dialog.banBody", action: "moderation.menu.ban", busy: "moderation.dialog.banBusy" },
} as const;

export function ModerationDialog() {
  const request = useMemberOverlays((s) => s.moderation);
  if (!request) return null;
  return <OpenDialog key={`${request.kind}:${request.serverId}:${request.userId}`} request={request} />;
}

/** Remove, timeout or ban: cannot be dismissed while its request runs, and closes when its member leaves. */
function OpenDialog({ request }: { request: ModerationRequest }) {
  const t = useT();
  const close = useMemberOverlays((s) => s.closeModeration);
  const target = useMemberTarget(request.serverId, request.userId);
  const [busy, setBusy] = useState(false);
  const [preset, setPreset] = useState<number | "custom">(DEFAULT_TIMEOUT_PRESET);
  const [customEnd, setCustomEnd] = useState(() => defaultCustomTimeoutEnd());
  const [reason, setReason] = useState("");
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);
  const gone = target === null;
  useEffect(() => {
    if (gone) close();
  }, [gone, close]);
  if (!target) return null;
  const { member, server } = target;
  const texts = TEXTS[request.kind];

  const submit = async () => {
    if (busy) return;
    let job: Promise<boolean>;
    if (request.kind === "timeout") {
      const input = timeoutRequest(preset === "custom" ? { customLocal: customEnd } : { preset }, reason);
      if ("error" in input) {
        toast.error(t(input.error));
        return;
      }
      job = applyTimeout(server.id, member, input);
    } else if (request.kind === "ban") job = banMember(server.id, member, reason);
    else job = kickMember(server.id, member);
    setBusy(true);
    const ok = await job;
    if (!live.current) return;
    setBusy(false);
    if (ok) close();
  };

  return (
    <Modal onClose={() => !busy && close()} closeOnBackdrop={!busy} className="moderation-dialog" labelledBy="moderation-dialog-title">
      <p className="modal-kicker">{t("moderation.dialog.kicker")}</p>
      <h2 id="moderation-dialog-title" className="modal-title">
        {t(texts.title)}
      </h2>
      <p className="modal-body">{t(texts.body)}</p>
      <div className="manage-target-card">
        <strong>{shownName(member)}</strong>
        <span>@{member.username}</span>
      </div>
      <form
        className="modal-form"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        {request.kind === "timeout" && (
          <>
            <div className="moderation-presets" role="radiogroup" aria-label={t(texts.title)}>
              {[...TIMEOUT_PRESETS, "custom" as const].map((p) => (
                <button
                  key={p}
                  type="button"
                  role="radio"
                  aria-checked={preset === p}
                  className={`moderation-preset${preset === p ? " is-active" : ""}`}
                  disabled={busy}
                  onClick={() => setPreset(p)}
                >
                  {t(`moderation.timeoutPreset.${p === "custom" ? "custom" : PRESET_KEYS[p]}`)}
                </button>
              ))}
            </div>
            {preset === "custom" && (
              <label className="field">
                <span className="field-label">{t("moderation.dialog.timeoutCustomEnd")}</span>
                <input type="datetime-local" name="customEnd" value={customEnd} disabled={busy} onChange={(e) => setCustomEnd(e.target.value)} />
              </label>
            )}
          </>
        )}
        {request.kind !== "kick" && (
          <label className="field">
            <span className="field-label">{t(request.kind === "ban" ? "moderation.dialog.banReason" : "moderation.dialog.reason")}</span>
            <textarea
              name="reason"
              rows={2}
              value={reason}
              disabled={busy}
              placeholder={t(request.kind === "ban" ? "moderation.dialog.banReasonPlaceholder" : "moderation.dialog.timeoutReasonPlaceholder")}
              onChange={(e) => setReason(e.target.value)}
            />
          </label>
        )}
        <div className="modal-actions">
          <button type="button" className="button is-ghost" onClick={close} disabled={busy}>
            {t("common.cancel")}
          </button>
          <button type="submit" className={`button ${request.kind === "timeout" ? "is-primary" : "is-danger"}`} disabled={busy}>
            {t(busy ? texts.busy : texts.action)}
          </button>
        </div>
      </form>
    </Modal>
  );
}
