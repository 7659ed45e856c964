import { useEffect, useRef, useState } from "react";
import { addTarget, rulesToSave, toggleInRule, withEveryoneFirst, type OverrideTarget } from "../../../core/admin/overrides";
import { OVERRIDE_GROUPS, permissionTextKeys } from "../../../core/admin/permissions";
import { describeApiError } from "../../../core/api/describeApiError";
import { serverApi } from "../../../core/api/serverApi";
import type { PermissionOverride, Role, ServerMember } from "../../../core/records/types";
import { reloadServer } from "../../../core/servers/serverLoader";
import { useServerStore } from "../../../core/servers/serverStore";
import { compareText } from "../../../core/text/collation";
import { toast } from "../../../core/toast/toastStore";
import { useT, type Translate } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";
import type { Editable } from "./EditChannelDialogs";

const NO_ROLES: readonly Role[] = [];
const NO_MEMBERS: readonly ServerMember[] = [];
const PERMISSIONS = OVERRIDE_GROUPS.flatMap((g) => g.permissions);

const memberName = (m: ServerMember) => m.nickname?.trim() || m.displayName || m.username;
const ruleKey = (r: PermissionOverride) => `${r.targetType}:${r.targetRoleId ?? ""}:${r.targetUserId ?? ""}`;

function ruleTitle(t: Translate, rule: PermissionOverride, roles: readonly Role[], members: readonly ServerMember[]): [string, string] {
  if (rule.targetType === "Everyone") return ["@everyone", t("channelSidebar.permissions.baseAccess")];
  if (rule.targetType === "Role") {
    const role = roles.find((r) => r.id === rule.targetRoleId);
    return [role?.name ?? t("serverSettings.permissions.targetTypeRole"), t("channelSidebar.permissions.roleRule")];
  }
  const member = members.find((m) => m.userId === rule.targetUserId);
  return [member ? memberName(member) : t("serverSettings.permissions.targetTypeMember"), t("channelSidebar.permissions.memberRule")];
}

function RuleCard({ rule, roles, members, onChange, onRemove }: {
  rule: PermissionOverride;
  roles: readonly Role[];
  members: readonly ServerMember[];
  onChange(rule: PermissionOverride): void;
  onRemove(): void;
}) {
  const t = useT();
  const [title, subtitle] = ruleTitle(t, rule, roles, members);
  const group = (side: "allow" | "deny") => {
    const held = side === "allow" ? rule.allowPermissions : rule.denyPermissions;
    return (
      <div className={`permission-rule-group is-${side}`}>
        <span className="permission-rule-group-title">{t(`serverSettings.permissions.${side}`)}</span>
        <div className="permission-toggles">
          {PERMISSIONS.map((p) => (
            <button
              key={p}
              type="button"
              className={`permission-toggle${held.includes(p) ? " is-on" : ""}`}
              aria-pressed={held.includes(p)}
              data-permission={p}
              onClick={() => onChange(toggleInRule(rule, p, side))}
            >
              {t(permissionTextKeys(p).label)}
            </button>
          ))}
        </div>
      </div>
    );
  };
  return (
    <div className="permission-rule-card" data-rule={ruleKey(rule)}>
      <div className="permission-rule-head">
        <div>
          <strong>{title}</strong>
          <span>{subtitle}</span>
        </div>
        {rule.targetType !== "Everyone" && (
          <button type="button" className="button is-ghost" onClick={onRemove}>
            {t("serverSettings.permissions.remove")}
          </button>
        )}
      </div>
      {group("allow")}
      {group("deny")}
    </div>
  );
}

/**
 * Allow and deny rules of one channel or category. The everyone rule always
 * comes first; saving keeps only rules that allow or deny something.
 */
export function PermissionsDialog({ serverId, entry, onClose }: { serverId: string; entry: Editable; onClose(): void }) {
  const t = useT();
  const roles = useServerStore((s) => s.roles[serverId] ?? NO_ROLES);
  const members = useServerStore((s) => s.members[serverId] ?? NO_MEMBERS);
  const [rules, setRules] = useState<PermissionOverride[] | null>(null);
  const [busy, setBusy] = useState(false);
  const open = useRef(true);
  const isChannel = entry.kind === "channel";
  const id = isChannel ? entry.channel.id : entry.category.id;

  useEffect(() => {
    let live = true;
    const load = isChannel ? serverApi.getChannelPermissions(serverId, id) : serverApi.getCategoryPermissions(serverId, id);
    load.then(
      (loaded) => live && setRules(withEveryoneFirst(loaded)),
      (error: unknown) => {
        if (!live) return;
        // Nothing loaded means nothing safe to save over: the dialog goes away.
        toast.error(describeApiError(error, "serverSettings.permissionsLoadFailed"));
        onClose();
      },
    );
    return () => {
      live = false;
    };
  }, [serverId, id, isChannel, onClose]);

  const add = (target: OverrideTarget) => setRules((list) => (list ? addTarget(list, target) : list));
  const save = async () => {
    if (!rules || busy) return;
    setBusy(true);
    const kept = rulesToSave(rules);
    try {
      await (isChannel ? serverApi.replaceChannelPermissions(serverId, id, kept) : serverApi.replaceCategoryPermissions(serverId, id, kept));
      toast.success(t("serverSettings.permissions.updateSuccess"));
      open.current = false;
      onClose();
      await reloadServer(serverId).catch(() => undefined);
    } catch (error) {
      toast.error(describeApiError(error, "serverSettings.permissionsUpdateFailed"));
      if (open.current) setBusy(false);
    }
  };

  const roleChoices = roles.filter((r) => !r.isSystemDefault).sort((a, b) => compareText(a.name, b.name));
  const memberChoices = [...members].sort((a, b) => compareText(memberName(a), memberName(b)));
  return (
    <Modal onClose={() => !busy && onClose()} closeOnBackdrop={!busy} className="channel-manage-modal permissions-modal" labelledBy="permissions-title">
      <p className="modal-kicker">{t(isChannel ? "channelSidebar.modal.channelKicker" : "channelSidebar.modal.categoryKicker")}</p>
      <h2 id="permissions-title" className="modal-title">
        {t("serverSettings.nav.permissions")} · {isChannel ? entry.channel.name : entry.category.name}
      </h2>
      <p className="modal-body">{t(isChannel ? "channelSidebar.modal.permissionsBodyChannel" : "channelSidebar.modal.permissionsBodyCategory")}</p>
      {rules === null ? (
        <div className="permissions-loading" role="status">
          <strong>{t("channelSidebar.permissions.loadingTitle")}</strong>
          <span>{t("channelSidebar.permissions.loadingBody")}</span>
        </div>
      ) : (
        <>
          <div className="permission-pickers">
            <label className="field">
              <span className="field-label">{t("channelSidebar.permissions.addRoleRule")}</span>
              <select value="" onChange={(e) => e.target.value && add({ targetType: "Role", roleId: e.target.value })}>
                <option value="">{t("channelSidebar.permissions.selectRole")}</option>
                {roleChoices.map((r) => (
                  <option key={r.id} value={r.id}>
                    {r.name}
                  </option>
                ))}
              </select>
            </label>
            <label className="field">
              <span className="field-label">{t("channelSidebar.permissions.addMemberRule")}</span>
              <select value="" onChange={(e) => e.target.value && add({ targetType: "Member", userId: e.target.value })}>
                <option value="">{t("channelSidebar.permissions.selectMember")}</option>
                {memberChoices.map((m) => (
                  <option key={m.userId} value={m.userId}>
                    {memberName(m)}
                  </option>
                ))}
              </select>
            </label>
          </div>
          <div className="permission-rules">
            {rules.map((rule, i) => (
              <RuleCard
                key={ruleKey(rule)}
                rule={rule}
                roles={roles}
                members={members}
                onChange={(next) => setRules((list) => list && list.map((r, j) => (j === i ? next : r)))}
                onRemove={() => setRules((list) => list && list.filter((_, j) => j !== i))}
              />
            ))}
          </div>
        </>
      )}
      <div className="modal-actions">
        <button type="button" className="button is-ghost" onClick={onClose} disabled={busy}>
          {t("common.cancel")}
        </button>
        <button type="button" className="button is-primary" disabled={busy || rules === null} onClick={() => void save()}>
          {busy ? t("common.processing") : t("common.save")}
        </button>
      </div>
    </Modal>
  );
}
