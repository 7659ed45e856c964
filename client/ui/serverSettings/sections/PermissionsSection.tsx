import { useEffect, useState } from "react";
import { shownName, sortRoles } from "../../../core/admin/hierarchy";
import { cycleInRule, newSettingsRule, retarget } from "../../../core/admin/overrides";
import { OVERRIDE_GROUPS, permissionTextKeys, serverPermission } from "../../../core/admin/permissions";
import { describeApiError } from "../../../core/api/describeApiError";
import { serverApi } from "../../../core/api/serverApi";
import type { Channel, ChannelCategory, OverrideTargetType, PermissionOverride, Role, ServerMember } from "../../../core/records/types";
import { reloadServer } from "../../../core/servers/serverLoader";
import { useServerStore } from "../../../core/servers/serverStore";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { surfaces } from "../settingsRules";
import { SectionHeader, useActor, useBusy, useMembers, useRoles } from "./shared";

const NO_CATEGORIES: readonly ChannelCategory[] = [];
const NO_CHANNELS: readonly Channel[] = [];
const TARGET_TYPES: readonly OverrideTargetType[] = ["Everyone", "Role", "Member"];

type Tab = "categories" | "channels";

function RuleEditor({ rule, roles, members, mayChange, onChange, onRemove }: {
  rule: PermissionOverride;
  roles: readonly Role[];
  members: readonly ServerMember[];
  mayChange(permission: string): boolean;
  onChange(rule: PermissionOverride): void;
  onRemove(): void;
}) {
  const t = useT();
  const p = (k: string) => t(`serverSettings.permissions.${k}`);
  return (
    <div className="permission-rule-card settings-rule">
      <div className="settings-grid">
        <label className="field">
          <span className="field-label">{p("targetType")}</span>
          <select value={rule.targetType} onChange={(e) => onChange(retarget(rule, e.target.value as OverrideTargetType, roles, members))}>
            {TARGET_TYPES.map((type) => (
              <option key={type} value={type}>
                {p(`targetType${type}`)}
              </option>
            ))}
          </select>
        </label>
        {rule.targetType === "Role" && (
          <label className="field">
            <span className="field-label">{p("roleLabel")}</span>
            <select value={rule.targetRoleId ?? ""} onChange={(e) => onChange({ ...rule, targetRoleId: e.target.value || null })}>
              <option value="">{p("noRole")}</option>
              {sortRoles(roles).map((r) => (
                <option key={r.id} value={r.id}>
                  {r.isSystemDefault ? "@everyone" : r.name}
                </option>
              ))}
            </select>
          </label>
        )}
        {rule.targetType === "Member" && (
          <label className="field">
            <span className="field-label">{p("memberLabel")}</span>
            <select value={rule.targetUserId ?? ""} onChange={(e) => onChange({ ...rule, targetUserId: e.target.value || null })}>
              <option value="">{p("noMember")}</option>
              {members.map((m) => (
                <option key={m.userId} value={m.userId}>
                  {shownName(m)}
                </option>
              ))}
            </select>
          </label>
        )}
      </div>
      {OVERRIDE_GROUPS.map((g) => (
        <div key={g.group} className="permission-rule-group">
          <span className="permission-rule-group-title">{p(`group.${g.group}.title`)}</span>
          <div className="permission-toggles">
            {g.permissions.map((perm) => {
              const state = rule.allowPermissions.includes(perm) ? "allow" : rule.denyPermissions.includes(perm) ? "deny" : null;
              const allowed = mayChange(perm);
              return (
                <button
                  key={perm}
                  type="button"
                  className={`permission-toggle${state ? ` is-${state}` : ""}`}
                  data-permission={perm}
                  data-state={state ?? "none"}
                  disabled={!allowed}
                  title={allowed ? (state ? p(`${state}State`) : undefined) : p("notGrantable")}
                  onClick={() => onChange(cycleInRule(rule, perm))}
                >
                  {state === "allow" ? "✓ " : state === "deny" ? "✕ " : ""}
                  {t(permissionTextKeys(perm).label)}
                </button>
              );
            })}
          </div>
        </div>
      ))}
      <div className="modal-actions">
        <button type="button" className="button is-ghost is-small" onClick={onRemove}>
          {p("remove")}
        </button>
      </div>
    </div>
  );
}

/** Rules of one category or channel, sent back whole and as they stand. */
export function PermissionsSection({ serverId }: { serverId: string }) {
  const t = useT();
  const p = (k: string, v?: Record<string, string>) => t(`serverSettings.permissions.${k}`, v);
  const actor = useActor(serverId);
  const roles = useRoles(serverId);
  const members = useMembers(serverId);
  const categories = useServerStore((s) => s.categories[serverId] ?? NO_CATEGORIES);
  const channels = useServerStore((s) => s.channels[serverId] ?? NO_CHANNELS);
  const [tab, setTab] = useState<Tab>("categories");
  const [selected, setSelected] = useState("");
  const [rules, setRules] = useState<PermissionOverride[] | null>(null);
  const [busy, run] = useBusy();
  const lists = surfaces(categories, channels);
  const options = tab === "categories" ? lists.categories : lists.channels;
  const current = options.find((o) => o.id === selected);

  useEffect(() => {
    setRules(null);
    if (!selected) return;
    let live = true;
    const load = tab === "categories" ? serverApi.getCategoryPermissions(serverId, selected) : serverApi.getChannelPermissions(serverId, selected);
    load.then(
      (loaded) => live && setRules(loaded),
      (error: unknown) => live && toast.error(describeApiError(error, "serverSettings.permissionsLoadFailed")),
    );
    return () => {
      live = false;
    };
  }, [serverId, tab, selected]);

  const save = () =>
    void run("save", async () => {
      if (!rules) return;
      try {
        await (tab === "categories" ? serverApi.replaceCategoryPermissions(serverId, selected, rules) : serverApi.replaceChannelPermissions(serverId, selected, rules));
        toast.success(p("updateSuccess"));
        await reloadServer(serverId).catch(() => undefined);
      } catch (error) {
        toast.error(describeApiError(error, "serverSettings.permissionsUpdateFailed"));
      }
    });

  const surfaceText = !current ? p("resourceNone") : p(tab === "categories" ? "resourceCategory" : "resourceChannel", { value: current.name });
  return (
    <>
      <SectionHeader kicker="serverSettings.header.permissionsKicker" title="serverSettings.header.permissionsTitle" body="serverSettings.header.permissionsBody" />
      <div className="settings-card">
        <h3>{p("resourceTitle")}</h3>
        <p className="modal-body">{p("resourceBody")}</p>
        <div className="modal-tabs" role="tablist">
          {(["categories", "channels"] as const).map((k) => (
            <button
              key={k}
              type="button"
              role="tab"
              aria-selected={tab === k}
              className={`modal-tab${tab === k ? " is-active" : ""}`}
              onClick={() => {
                setTab(k);
                setSelected("");
              }}
            >
              {p(k === "categories" ? "categoriesTab" : "channelsTab")}
            </button>
          ))}
        </div>
        <label className="field">
          <span className="field-label">{p(tab === "categories" ? "selectCategory" : "selectChannel")}</span>
          <select name="surface" value={selected} disabled={options.length === 0} onChange={(e) => setSelected(e.target.value)}>
            <option value="">{options.length === 0 ? p("noResource") : p(tab === "categories" ? "selectCategory" : "selectChannel")}</option>
            {options.map((o) => (
              <option key={o.id} value={o.id}>
                {tab === "channels" ? `#${o.name}` : o.name}
              </option>
            ))}
          </select>
        </label>
        <p className="settings-surface">
          <span className="field-label">{p("selectedSurfaceLabel")}</span> <strong>{surfaceText}</strong>
        </p>
      </div>
      {current && (
        <div className="settings-card">
          <div className="settings-card-head">
            <h3>{p("editorTitle")}</h3>
            <button type="button" className="button is-secondary is-small" disabled={rules === null} onClick={() => setRules((l) => l && [...l, newSettingsRule(roles)])}>
              {p("newRule")}
            </button>
          </div>
          <p className="modal-body">{p("editorBody")}</p>
          {rules === null ? (
            <p className="modal-body" role="status">
              {p("loading")}
            </p>
          ) : rules.length === 0 ? (
            <p className="modal-body">{p("empty")}</p>
          ) : (
            rules.map((rule, i) => (
              <RuleEditor
                key={i}
                rule={rule}
                roles={roles}
                members={members}
                mayChange={(perm) => !!actor && serverPermission(actor.server, actor.userId, perm as never)}
                onChange={(next) => setRules((l) => l && l.map((r, j) => (j === i ? next : r)))}
                onRemove={() => setRules((l) => l && l.filter((_, j) => j !== i))}
              />
            ))
          )}
          <div className="modal-actions">
            <button type="button" className="button is-primary" disabled={busy !== null || rules === null} onClick={save}>
              {busy ? p("saveBusy") : p("save")}
            </button>
          </div>
        </div>
      )}
    </>
  );
}
