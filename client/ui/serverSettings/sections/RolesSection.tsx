import { useState } from "react";
import { mayManageRole, mayManageRolesAtAll, sortRoles, type ActorContext } from "../../../core/admin/hierarchy";
import { PERMISSIONS, permissionTextKeys, ROLE_COLOR_PRESETS } from "../../../core/admin/permissions";
import { createRole, deleteRole, ROLE_NAME_MAX, saveRole, togglePermission } from "../../../core/admin/roles";
import type { RoleInput } from "../../../core/api/serverApi";
import type { Role } from "../../../core/records/types";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { RoleList } from "./RoleList";
import { SectionHeader, useActor, useBusy, useRoles } from "./shared";

const draftOf = (r: Role): RoleInput => ({
  name: r.name,
  colorHex: r.colorHex,
  permissions: [...r.permissions],
  displaySeparately: r.displaySeparately,
  mentionable: r.mentionable,
});

function Toggle({ title, body, checked, disabled, onChange, name }: {
  title: string;
  body?: string;
  checked: boolean;
  disabled: boolean;
  name: string;
  onChange(): void;
}) {
  return (
    <label className="toggle-row">
      <input type="checkbox" name={name} checked={checked} disabled={disabled} onChange={onChange} />
      <span>
        <strong>{title}</strong>
        {body && <small>{body}</small>}
      </span>
    </label>
  );
}

/**
 * One role's editor. Everything is disabled for a role the user may not
 * manage (the hierarchy of core/admin, which the service applies too); the
 * default role only has its permissions to change.
 */
function RoleEditor({ serverId, role, actor }: { serverId: string; role: Role; actor: ActorContext }) {
  const t = useT();
  const r = (k: string) => t(`serverSettings.roles.${k}`);
  const [draft, setDraft] = useState(() => draftOf(role));
  const [busy, run] = useBusy();
  const editable = mayManageRole(actor, role) && busy === null;
  const identity = editable && !role.isSystemDefault;
  const set = (patch: Partial<RoleInput>) => setDraft((d) => ({ ...d, ...patch }));

  const save = () =>
    void run("save", async () => {
      if (await saveRole(serverId, role, draft)) toast.success(r("updateSuccess"));
    });
  const remove = () => {
    if (!window.confirm(t("serverSettings.roles.deleteConfirm", { name: role.name }))) return;
    void run("delete", async () => {
      if (await deleteRole(serverId, role)) toast.success(r("deleteSuccess"));
    });
  };

  return (
    <div className="role-editor" data-role-id={role.id}>
      <div className="settings-card">
        <div className="settings-card-head">
          <h3>{r("identityTitle")}</h3>
          <span className="settings-chips">
            {role.isSystemDefault ? (
              <>
                <span className="settings-chip">{r("defaultChip")}</span>
                <span className="settings-chip">{r("systemChip")}</span>
              </>
            ) : (
              <span className="settings-chip">{r("customChip")}</span>
            )}
          </span>
        </div>
        <p className="modal-body">{r("identityBody")}</p>
        <label className="field">
          <span className="field-label">{r("nameLabel")}</span>
          <input name="roleName" value={draft.name} maxLength={ROLE_NAME_MAX} disabled={!identity} autoComplete="off" onChange={(e) => set({ name: e.target.value })} />
        </label>
        <div className="field">
          <span className="field-label">{r("colorLabel")}</span>
          <div className="role-colors">
            {ROLE_COLOR_PRESETS.map((c) => (
              <button
                key={c}
                type="button"
                className={`role-color${draft.colorHex?.toUpperCase() === c ? " is-active" : ""}`}
                style={{ background: c }}
                aria-label={c}
                aria-pressed={draft.colorHex?.toUpperCase() === c}
                disabled={!identity}
                onClick={() => set({ colorHex: c })}
              />
            ))}
            <button type="button" className="button is-ghost is-small" disabled={!identity || draft.colorHex === null} onClick={() => set({ colorHex: null })}>
              {r("clearColor")}
            </button>
          </div>
        </div>
      </div>
      <div className="settings-card">
        <h3>{r("settingsTitle")}</h3>
        <p className="modal-body">{r("settingsBody")}</p>
        <Toggle
          name="displaySeparately"
          title={r("displaySeparatelyTitle")}
          body={r("displaySeparatelyBody")}
          checked={draft.displaySeparately}
          disabled={!identity}
          onChange={() => set({ displaySeparately: !draft.displaySeparately })}
        />
        <Toggle
          name="mentionable"
          title={r("mentionableTitle")}
          body={r("mentionableBody")}
          checked={draft.mentionable}
          disabled={!identity}
          onChange={() => set({ mentionable: !draft.mentionable })}
        />
      </div>
      <div className="settings-card">
        <h3>{r("permissionsTitle")}</h3>
        <p className="modal-body">{r("permissionsBody")}</p>
        <div className="role-permissions">
          {PERMISSIONS.map((p) => (
            <Toggle
              key={p}
              name={p}
              title={t(permissionTextKeys(p).label)}
              body={t(permissionTextKeys(p).description)}
              checked={draft.permissions.includes(p)}
              disabled={!editable}
              onChange={() => set({ permissions: togglePermission(draft.permissions, p) })}
            />
          ))}
        </div>
      </div>
      <div className="modal-actions settings-sticky-actions">
        {!role.isSystemDefault && (
          <button type="button" className="button is-danger" disabled={!editable} onClick={remove}>
            {busy === "delete" ? t("common.deleting") : r("delete")}
          </button>
        )}
        <button type="button" className="button is-primary" disabled={!editable || draft.name.trim() === ""} onClick={save}>
          {busy === "save" ? r("saveBusy") : r("save")}
        </button>
      </div>
    </div>
  );
}

export function RolesSection({ serverId }: { serverId: string }) {
  const t = useT();
  const actor = useActor(serverId);
  const roles = useRoles(serverId);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [creating, run] = useBusy();
  if (!actor) return null;
  const sorted = sortRoles(roles);
  const ordered = sorted.filter((r) => !r.isSystemDefault);
  const everyone = sorted.find((r) => r.isSystemDefault);
  // The first role stands in when nothing valid is selected (a deleted role, a fresh open).
  const selected = sorted.find((r) => r.id === selectedId) ?? ordered[0] ?? everyone;

  const create = () =>
    void run("create", async () => {
      const role = await createRole(serverId);
      if (!role) return;
      setSelectedId(role.id);
      toast.success(t("serverSettings.roles.createSuccess"));
    });

  return (
    <>
      <SectionHeader kicker="serverSettings.header.rolesKicker" title="serverSettings.header.rolesTitle" body="serverSettings.header.rolesBody" />
      <div className="roles-layout">
        <aside className="roles-column">
          <div className="settings-card-head">
            <h3>{t("serverSettings.roles.sidebarTitle")}</h3>
            <button
              type="button"
              className="icon-button"
              aria-label={t("serverSettings.roles.createAria")}
              title={t("serverSettings.roles.createAria")}
              disabled={creating !== null || !mayManageRolesAtAll(actor)}
              onClick={create}
            >
              +
            </button>
          </div>
          {sorted.length === 0 ? (
            <p className="modal-body">{t("serverSettings.roles.empty")}</p>
          ) : (
            <RoleList serverId={serverId} actor={actor} ordered={ordered} everyone={everyone} selectedId={selected?.id} onSelect={setSelectedId} />
          )}
        </aside>
        {selected && <RoleEditor key={selected.id} serverId={serverId} role={selected} actor={actor} />}
      </div>
    </>
  );
}
