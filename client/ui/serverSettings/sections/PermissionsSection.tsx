import { useEffect, useState } from "react";
import { rulesToSave, withEveryoneFirst } from "../../../core/admin/overrides";
import { describeApiError } from "../../../core/api/describeApiError";
import { serverApi } from "../../../core/api/serverApi";
import type { Channel, ChannelCategory, PermissionOverride } from "../../../core/records/types";
import { reloadServer } from "../../../core/servers/serverLoader";
import { useServerStore } from "../../../core/servers/serverStore";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { surfaces } from "../settingsRules";
import { PermissionRulesEditor } from "../../channels/ChannelDialogs/PermissionRules";
import { SectionHeader, useBusy } from "./shared";

const NO_CATEGORIES: readonly ChannelCategory[] = [];
const NO_CHANNELS: readonly Channel[] = [];

type Tab = "categories" | "channels";

/** Rules of one category or channel, in the same editor as the sidebar's permissions dialog. */
export function PermissionsSection({ serverId }: { serverId: string }) {
  const t = useT();
  const p = (k: string, v?: Record<string, string>) => t(`serverSettings.permissions.${k}`, v);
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
      (loaded) => live && setRules(withEveryoneFirst(loaded)),
      (error: unknown) => live && toast.error(describeApiError(error, "serverSettings.permissionsLoadFailed")),
    );
    return () => {
      live = false;
    };
  }, [serverId, tab, selected]);

  const save = () =>
    void run("save", async () => {
      if (!rules) return;
      const kept = rulesToSave(rules);
      try {
        await (tab === "categories" ? serverApi.replaceCategoryPermissions(serverId, selected, kept) : serverApi.replaceChannelPermissions(serverId, selected, kept));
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
          <h3>{p("editorTitle")}</h3>
          <p className="modal-body">{p("editorBody")}</p>
          {rules === null ? (
            <p className="modal-body" role="status">
              {p("loading")}
            </p>
          ) : (
            <PermissionRulesEditor serverId={serverId} rules={rules} onChange={setRules} />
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
