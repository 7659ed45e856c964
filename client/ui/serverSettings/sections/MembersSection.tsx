import { useState } from "react";
import { assignableRoles, mayEditMemberRoles, mayModerate, shownName, sortRoles, type ActorContext } from "../../../core/admin/hierarchy";
import { applyTimeout, banMember, clearMemberTimeout, DEFAULT_TIMEOUT_PRESET, kickMember, TIMEOUT_PRESETS, timeoutRequest, toggleMemberMute, toggleMemberRole } from "../../../core/admin/memberActions";
import { parseTime } from "../../../core/records/read";
import type { ServerMember } from "../../../core/records/types";
import { compareText } from "../../../core/text/collation";
import { toast } from "../../../core/toast/toastStore";
import { lowerForSearch, useLocale, useT } from "../../i18n";
import { SectionHeader, useActor, useBusy, useMembers, useRoles } from "./shared";
import { readableInk, useInkScheme } from "../../styles/ink";

const PRESET_KEYS: Record<number, string> = { 30: "30m", 60: "1h", 360: "6h", 1440: "24h", 4320: "3d", 10080: "7d" };

/** Members whose shown name or user name holds the search text. */
export function filterMembers(members: readonly ServerMember[], query: string, lower: (s: string) => string): ServerMember[] {
  const q = lower(query.trim());
  const list = q === "" ? [...members] : members.filter((m) => lower(shownName(m)).includes(q) || lower(m.username).includes(q));
  return list.sort((a, b) => compareText(shownName(a), shownName(b)));
}

/** What the acting user may do to this member, by the hierarchy rules the service applies too. */
export function memberAbilities(actor: ActorContext, member: ServerMember) {
  return {
    roles: assignableRoles(actor).length > 0 && mayEditMemberRoles(actor, member),
    kick: mayModerate(actor, member, "KickMembers"),
    mute: mayModerate(actor, member, "MuteMembers"),
    timeout: mayModerate(actor, member, "TimeoutMembers"),
    ban: mayModerate(actor, member, "BanMembers"),
  };
}

function MemberTools({ serverId, actor, member }: { serverId: string; actor: ActorContext; member: ServerMember }) {
  const t = useT();
  const [busy, run] = useBusy();
  const [reason, setReason] = useState("");
  const [preset, setPreset] = useState<number>(DEFAULT_TIMEOUT_PRESET);
  const roles = assignableRoles(actor);
  const can = memberAbilities(actor, member);
  const timedOut = (parseTime(member.timedOutUntil) ?? 0) > Date.now();
  const name = shownName(member);

  const timeout = () =>
    void run("timeout", async () => {
      const input = timeoutRequest({ preset }, reason);
      if ("error" in input) return void toast.error(t(input.error));
      if (await applyTimeout(serverId, member, input)) setReason("");
    });
  const clearTimeout = () =>
    void run("timeout", async () => {
      if (await clearMemberTimeout(serverId, member.userId)) toast.success(t("moderation.toast.timeoutCleared", { name }));
    });
  const kick = () => {
    if (!window.confirm(t("serverSettings.members.kickConfirm", { name }))) return;
    void run("kick", () => kickMember(serverId, member));
  };
  const ban = () => void run("ban", () => banMember(serverId, member, reason));

  return (
    <div className="member-tools" data-user-id={member.userId}>
      {can.roles && (
        <div className="member-tools-roles">
          <span className="field-label">{t("moderation.menu.manageRoles")}</span>
          <div className="permission-toggles">
            {roles.map((role) => (
              <label key={role.id} className="member-role-toggle">
                <input type="checkbox" checked={member.roleIds.includes(role.id)} onChange={() => void toggleMemberRole(serverId, member.userId, role.id)} />
                <span className="role-dot" style={role.colorHex ? { background: role.colorHex } : undefined} aria-hidden="true" />
                {role.name}
              </label>
            ))}
          </div>
        </div>
      )}
      {(can.timeout || can.ban) && (
        <label className="field">
          <span className="field-label">{t("moderation.dialog.reason")}</span>
          <input name="reason" value={reason} maxLength={500} placeholder={t("moderation.dialog.banReasonPlaceholder")} onChange={(e) => setReason(e.target.value)} />
        </label>
      )}
      <div className="settings-row-actions">
        {can.mute && (
          <button type="button" className="button is-secondary is-small" aria-pressed={member.isMuted} onClick={() => void toggleMemberMute(serverId, member.userId)}>
            {member.isMuted ? t("members.status.serverMuted") : t("moderation.menu.serverMute")}
          </button>
        )}
        {can.timeout &&
          (timedOut ? (
            <button type="button" className="button is-secondary is-small" disabled={busy !== null} onClick={clearTimeout}>
              {t("moderation.menu.timeoutClear")}
            </button>
          ) : (
            <span className="settings-inline">
              <select aria-label={t("moderation.dialog.timeoutTitle")} value={preset} onChange={(e) => setPreset(Number(e.target.value))}>
                {TIMEOUT_PRESETS.map((m) => (
                  <option key={m} value={m}>
                    {t(`moderation.timeoutPreset.${PRESET_KEYS[m]}`)}
                  </option>
                ))}
              </select>
              <button type="button" className="button is-secondary is-small" disabled={busy !== null} onClick={timeout}>
                {busy === "timeout" ? t("moderation.dialog.timeoutBusy") : t("moderation.menu.timeoutApply")}
              </button>
            </span>
          ))}
        {can.kick && (
          <button type="button" className="button is-ghost is-small" disabled={busy !== null} onClick={kick}>
            {busy === "kick" ? t("moderation.dialog.kickBusy") : t("moderation.menu.kick")}
          </button>
        )}
        {can.ban && (
          <button type="button" className="button is-danger is-small" data-action="ban" disabled={busy !== null} onClick={ban}>
            {busy === "ban" ? t("moderation.dialog.banBusy") : t("moderation.menu.ban")}
          </button>
        )}
      </div>
    </div>
  );
}

/** Everyone in the server, searchable, with the role and moderation actions the hierarchy allows. */
export function MembersSection({ serverId }: { serverId: string }) {
  const t = useT();
  const locale = useLocale();
  const actor = useActor(serverId);
  const members = useMembers(serverId);
  const roles = useRoles(serverId);
  const [query, setQuery] = useState("");
  const [open, setOpen] = useState<string | null>(null);
  const scheme = useInkScheme();
  if (!actor) return null;
  const shown = filterMembers(members, query, (s) => lowerForSearch(locale, s));
  const sorted = sortRoles(roles).filter((r) => !r.isSystemDefault);
  return (
    <>
      <SectionHeader kicker="serverSettings.header.membersKicker" title="serverSettings.header.membersTitle" body="serverSettings.header.membersBody" />
      <label className="field">
        <span className="field-label">{t("common.search")}</span>
        <input type="search" name="memberSearch" value={query} autoComplete="off" placeholder={t("serverSettings.members.searchPlaceholder")} onChange={(e) => setQuery(e.target.value)} />
      </label>
      {shown.length === 0 ? (
        <p className="modal-body">{t("serverSettings.members.empty")}</p>
      ) : (
        <ul className="settings-list member-settings-list">
          {shown.map((m) => (
            <li key={m.userId} className="settings-list-item member-settings-item" data-user-id={m.userId}>
              <div className="member-settings-head">
                <div className="settings-list-main">
                  <strong>{shownName(m)}</strong>
                  <span>@{m.username}</span>
                  <span className="settings-chips">
                    {actor.server.ownerId === m.userId && <span className="settings-chip">{t("serverSettings.general.ownerChip")}</span>}
                    {sorted
                      .filter((r) => m.roleIds.includes(r.id))
                      .map((r) => (
                        <span key={r.id} className="settings-chip is-role" style={r.colorHex ? { color: readableInk(r.colorHex, scheme) } : undefined}>
                          {r.name}
                        </span>
                      ))}
                  </span>
                </div>
                {Object.values(memberAbilities(actor, m)).some(Boolean) && (
                  <button type="button" className="button is-ghost is-small" aria-expanded={open === m.userId} onClick={() => setOpen(open === m.userId ? null : m.userId)}>
                    {t("serverSettings.members.manage")}
                  </button>
                )}
              </div>
              {open === m.userId && Object.values(memberAbilities(actor, m)).some(Boolean) && <MemberTools serverId={serverId} actor={actor} member={m} />}
            </li>
          ))}
        </ul>
      )}
    </>
  );
}
