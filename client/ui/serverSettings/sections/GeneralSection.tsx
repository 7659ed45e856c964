import { useRef, useState, type FormEvent } from "react";
import { serverPermission } from "../../../core/admin/permissions";
import { normalizeVanityCode } from "../../../core/admin/serverContent";
import { uploadFile } from "../../../core/api/attachments";
import { describeApiError } from "../../../core/api/describeApiError";
import { serverApi } from "../../../core/api/serverApi";
import type { Server } from "../../../core/records/types";
import { reloadServer } from "../../../core/servers/serverLoader";
import { useServerStore } from "../../../core/servers/serverStore";
import { useAuthStore } from "../../../core/session/authStore";
import { toast } from "../../../core/toast/toastStore";
import { formatDate, useLocale, useT } from "../../i18n";
import { useDialogStore } from "../../shell/dialogs";
import { ServerGlyph } from "../../servers/serverLook";
import { SectionHeader, useBusy, useMounted } from "./shared";

const IMAGE_TYPES = "image/png,image/jpeg,image/gif,image/webp";

type Slot = "icon" | "background";

const SLOT = {
  icon: {
    session: serverApi.createIconUploadSession,
    finalize: serverApi.finalizeIconUpload,
    remove: serverApi.deleteIcon,
    keys: { add: "iconAdd", change: "iconChange", busy: "iconUploading", remove: "removeIcon", done: "iconUpdated", removed: "iconRemoved" },
    failed: { upload: "serverSettings.avatarUploadFailed", remove: "serverSettings.avatarRemoveFailed" },
  },
  background: {
    session: serverApi.createBackgroundUploadSession,
    finalize: serverApi.finalizeBackgroundUpload,
    remove: serverApi.deleteBackground,
    keys: { add: "backgroundAdd", change: "backgroundChange", busy: "backgroundUploading", remove: "removeBackground", done: "backgroundUpdated", removed: "backgroundRemoved" },
    failed: { upload: "serverSettings.bannerUploadFailed", remove: "serverSettings.bannerRemoveFailed" },
  },
} as const;

/** The answered server replaces ours, then the structure is read again. */
function applyServer(server: Server) {
  useServerStore.getState().updateServer(server);
  void reloadServer(server.id).catch(() => undefined);
}

function MediaCard({ server }: { server: Server }) {
  const t = useT();
  const [busy, run] = useBusy();
  const inputs = { icon: useRef<HTMLInputElement>(null), background: useRef<HTMLInputElement>(null) };
  const g = (k: string) => t(`serverSettings.general.${k}`);

  const upload = (slot: Slot, file: File | undefined) => {
    if (!file) return;
    const s = SLOT[slot];
    void run(slot, async () => {
      try {
        const { objectKey } = await uploadFile((info) => s.session(server.id, info), file);
        applyServer(await s.finalize(server.id, objectKey));
        toast.success(g(s.keys.done));
      } catch (error) {
        toast.error(describeApiError(error, s.failed.upload));
      }
    });
  };
  const remove = (slot: Slot) =>
    void run(`${slot}-remove`, async () => {
      const s = SLOT[slot];
      try {
        applyServer(await s.remove(server.id));
        toast.success(g(s.keys.removed));
      } catch (error) {
        toast.error(describeApiError(error, s.failed.remove));
      }
    });

  const controls = (slot: Slot, present: boolean) => {
    const k = SLOT[slot].keys;
    return (
      <div className="settings-row-actions">
        <input
          ref={inputs[slot]}
          type="file"
          hidden
          accept={IMAGE_TYPES}
          data-upload={slot}
          onChange={(e) => {
            upload(slot, e.target.files?.[0]);
            e.target.value = "";
          }}
        />
        <button type="button" className="button is-secondary is-small" disabled={busy !== null} onClick={() => inputs[slot].current?.click()}>
          {busy === slot ? g(k.busy) : g(present ? k.change : k.add)}
        </button>
        {present && (
          <button type="button" className="button is-ghost is-small" disabled={busy !== null} onClick={() => remove(slot)}>
            {g(k.remove)}
          </button>
        )}
      </div>
    );
  };

  return (
    <div className="settings-card">
      <div className={`settings-banner${server.backgroundUrl ? " has-image" : ""}`} style={server.backgroundUrl ? { backgroundImage: `url("${encodeURI(server.backgroundUrl)}")` } : undefined}>
        <span className="settings-banner-kicker">{g("bannerKicker")}</span>
        <strong>{server.name}</strong>
        <span>{g("bannerBody")}</span>
      </div>
      <div className="settings-media-row">
        <span className="settings-avatar">
          <ServerGlyph server={server} />
        </span>
        <div>
          <h3>{g("appearanceTitle")}</h3>
          <p className="modal-body">{g("appearanceBody")}</p>
        </div>
      </div>
      <div className="settings-row-actions">
        {controls("icon", !!server.iconUrl)}
        {controls("background", !!server.backgroundUrl)}
      </div>
    </div>
  );
}

function Identity({ server, onSaved }: { server: Server; onSaved(): void }) {
  const t = useT();
  const me = useAuthStore((s) => s.user?.id ?? null);
  const [name, setName] = useState(server.name);
  const [busy, run] = useBusy();
  const mounted = useMounted();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (name.trim() === "") return;
    void run("save", async () => {
      try {
        applyServer(await serverApi.update(server.id, name));
        toast.success(t("serverSettings.general.updateSuccess"));
        if (mounted.current) onSaved();
      } catch (error) {
        toast.error(describeApiError(error, "serverSettings.updateFailed"));
      }
    });
  };
  return (
    <form className="settings-card" onSubmit={submit}>
      <div className="settings-card-head">
        <h3>{t("serverSettings.general.identityTitle")}</h3>
        <span className="settings-chip">{t(server.ownerId === me ? "serverSettings.general.ownerChip" : "serverSettings.general.adminChip")}</span>
      </div>
      <p className="modal-body">{t("serverSettings.general.identityBody")}</p>
      <label className="field">
        <span className="field-label">{t("serverSettings.general.nameLabel")}</span>
        <input name="serverName" value={name} maxLength={100} autoComplete="off" onChange={(e) => setName(e.target.value)} />
      </label>
      <div className="modal-actions">
        <button type="submit" className="button is-primary" disabled={busy !== null || name.trim() === ""}>
          {busy ? t("serverSettings.general.saveBusy") : t("serverSettings.general.save")}
        </button>
      </div>
    </form>
  );
}

function Vanity({ server }: { server: Server }) {
  const t = useT();
  const [code, setCode] = useState(server.vanityCode ?? "");
  const [busy, run] = useBusy();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    void run("vanity", async () => {
      try {
        const answer = await serverApi.setVanityCode(server.id, normalizeVanityCode(code));
        if (answer && typeof answer === "object" && "id" in answer) useServerStore.getState().updateServer(answer as Server);
        toast.success(t("serverSettings.general.vanitySaveSuccess"));
      } catch (error) {
        toast.error(describeApiError(error, "serverSettings.general.vanitySaveFailed"));
      }
    });
  };
  return (
    <form className="settings-card" onSubmit={submit}>
      <label className="field">
        <span className="field-label">{t("serverSettings.general.vanityLabel")}</span>
        <input
          name="vanityCode"
          value={code}
          maxLength={32}
          autoComplete="off"
          spellCheck={false}
          placeholder={t("serverSettings.general.vanityPlaceholder")}
          onChange={(e) => setCode(e.target.value)}
        />
        <span className="field-hint">{t("serverSettings.general.vanityHint")}</span>
      </label>
      <div className="modal-actions">
        <button type="submit" className="button is-secondary" disabled={busy !== null}>
          {busy ? t("serverSettings.general.vanitySaving") : t("serverSettings.general.vanitySave")}
        </button>
      </div>
    </form>
  );
}

function Summary({ server }: { server: Server }) {
  const t = useT();
  const locale = useLocale();
  const me = useAuthStore((s) => s.user?.id ?? null);
  const loaded = useServerStore((s) => s.members[server.id]?.length);
  const rows: [string, string][] = [
    ["serverSettings.general.memberLabel", String(server.memberCount ?? loaded ?? 0)],
    ["serverSettings.general.ownershipLabel", t(server.ownerId === me ? "serverSettings.general.ownershipSelf" : "serverSettings.general.ownershipOther")],
    ["serverSettings.general.createdAtLabel", server.createdAt ? formatDate(locale, server.createdAt) : "—"],
    [
      "serverSettings.general.appearanceLabel",
      t(server.iconUrl || server.backgroundUrl ? "serverSettings.general.appearanceRich" : "serverSettings.general.appearanceDefault"),
    ],
  ];
  return (
    <div className="settings-card">
      <h3>{t("serverSettings.general.summaryTitle")}</h3>
      <p className="modal-body">{t("serverSettings.general.summaryBody")}</p>
      <dl className="settings-summary">
        {rows.map(([label, value]) => (
          <div key={label}>
            <dt>{t(label)}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </div>
  );
}

/** Leaving is for members, deleting for the owner; both confirm in their own dialog. */
function Membership({ server }: { server: Server }) {
  const t = useT();
  const me = useAuthStore((s) => s.user?.id ?? null);
  const open = useDialogStore((s) => s.open);
  const mode = server.ownerId === me ? "delete" : "leave";
  return (
    <div className="settings-card settings-danger">
      <div className="settings-card-head">
        <h3>{t(`serverManage.action.${mode}`)}</h3>
        <button type="button" className="button is-danger is-small" onClick={() => open({ kind: "serverManage", serverId: server.id, mode, from: "sidebar" })}>
          {t(`serverManage.action.${mode}`)}
        </button>
      </div>
      <p className="modal-body">{t(`serverManage.detail.${mode}`)}</p>
    </div>
  );
}

export function GeneralSection({ serverId, onClose }: { serverId: string; onClose(): void }) {
  const server = useServerStore((s) => s.servers.find((x) => x.id === serverId));
  const me = useAuthStore((s) => s.user?.id ?? null);
  if (!server) return null;
  const canEdit = serverPermission(server, me, "ManageServerSettings");
  return (
    <>
      <SectionHeader kicker="serverSettings.general.headerKicker" title="serverSettings.general.title" body="serverSettings.general.body" />
      {canEdit && <MediaCard server={server} />}
      {canEdit && <Identity server={server} onSaved={onClose} />}
      {canEdit && <Vanity server={server} />}
      <Summary server={server} />
      <Membership server={server} />
    </>
  );
}
