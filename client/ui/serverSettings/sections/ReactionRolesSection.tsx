import { useState, type FormEvent } from "react";
import { assignableRoles } from "../../../core/admin/hierarchy";
import { bindingEmojiLabel, reactionRoleBody } from "../../../core/admin/serverContent";
import { describeApiError } from "../../../core/api/describeApiError";
import { serverApi } from "../../../core/api/serverApi";
import type { Channel, ReactionRoleBinding } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { SectionHeader, useActor, useBusy, useLoadedList, useRoles } from "./shared";

const NO_CHANNELS: readonly Channel[] = [];
const EMPTY_FORM = { channelId: "", messageId: "", emoji: "", roleId: "" };

export function ReactionRolesSection({ serverId }: { serverId: string }) {
  const t = useT();
  const r = (k: string, v?: Record<string, string>) => t(`reactionRoles.${k}`, v);
  const actor = useActor(serverId);
  const roles = useRoles(serverId);
  const channels = useServerStore((s) => s.channels[serverId] ?? NO_CHANNELS);
  const [form, setForm] = useState(EMPTY_FORM);
  const [bindings, setBindings] = useLoadedList(serverId, () => serverApi.getReactionRoleBindings(serverId), "reactionRoles.loadFailed");
  const [busy, run] = useBusy();
  const textChannels = channels.filter((c) => c.type === "text");
  // Only roles below one's own can be handed out, so a binding cannot lift anyone past its author.
  const offered = actor ? assignableRoles(actor) : [];
  const body = reactionRoleBody(form);

  const create = (e: FormEvent) => {
    e.preventDefault();
    if (!body) return;
    void run("create", async () => {
      try {
        const created = await serverApi.createReactionRoleBinding(serverId, body);
        setBindings((list) => [...(list ?? []), created]);
        setForm((f) => ({ ...f, messageId: "", emoji: "" }));
        toast.success(r("createSuccess"));
      } catch (error) {
        toast.error(describeApiError(error, "reactionRoles.createFailed"));
      }
    });
  };
  const remove = (binding: ReactionRoleBinding) =>
    void run(binding.id, async () => {
      try {
        await serverApi.deleteReactionRoleBinding(serverId, binding.id);
        setBindings((list) => list && list.filter((b) => b.id !== binding.id));
        toast.success(r("deleteSuccess"));
      } catch (error) {
        toast.error(describeApiError(error, "reactionRoles.deleteFailed"));
      }
    });

  const set = (k: keyof typeof EMPTY_FORM) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [k]: e.target.value }));
  return (
    <>
      <SectionHeader kicker="serverSettings.header.reactionRolesKicker" title="serverSettings.header.reactionRolesTitle" body="serverSettings.header.reactionRolesBody" />
      <form className="settings-card" onSubmit={create}>
        <h3>{r("formTitle")}</h3>
        <p className="modal-body">{r("formSubtitle")}</p>
        <div className="settings-grid">
          <label className="field">
            <span className="field-label">{r("channelLabel")}</span>
            <select name="channelId" value={form.channelId} onChange={set("channelId")}>
              <option value="">{r("channelPlaceholder")}</option>
              {textChannels.map((c) => (
                <option key={c.id} value={c.id}>
                  #{c.name}
                </option>
              ))}
            </select>
          </label>
          <label className="field">
            <span className="field-label">{r("roleLabel")}</span>
            <select name="roleId" value={form.roleId} onChange={set("roleId")}>
              <option value="">{r("rolePlaceholder")}</option>
              {offered.map((role) => (
                <option key={role.id} value={role.id}>
                  {role.name}
                </option>
              ))}
            </select>
          </label>
          <label className="field">
            <span className="field-label">{r("messageIdLabel")}</span>
            <input name="messageId" value={form.messageId} placeholder={r("messageIdPlaceholder")} autoComplete="off" spellCheck={false} onChange={set("messageId")} />
            <span className="field-hint">{r("messageIdHint")}</span>
          </label>
          <label className="field">
            <span className="field-label">{r("emojiLabel")}</span>
            <input name="emoji" value={form.emoji} placeholder={r("emojiPlaceholder")} autoComplete="off" spellCheck={false} onChange={set("emoji")} />
            <span className="field-hint">{r("emojiHint")}</span>
          </label>
        </div>
        <div className="modal-actions">
          <button type="submit" className="button is-primary" disabled={busy !== null || !body}>
            {busy === "create" ? r("creating") : r("create")}
          </button>
        </div>
      </form>
      <div className="settings-card">
        <h3>{r("listTitle")}</h3>
        <p className="modal-body">{r("listSubtitle")}</p>
        {bindings === null ? null : bindings.length === 0 ? (
          <p className="modal-body">{r("empty")}</p>
        ) : (
          <ul className="settings-list">
            {bindings.map((b) => (
              <li key={b.id} className="settings-list-item reaction-role-item">
                <span className="settings-list-main">
                  {r("rowSummary", {
                    emoji: bindingEmojiLabel(b.emojiKey),
                    channel: channels.find((c) => c.id === b.channelId)?.name ?? b.channelId,
                    id: b.messageId.slice(0, 8),
                    role: roles.find((x) => x.id === b.roleId)?.name ?? b.roleId,
                  })}
                </span>
                <button type="button" className="button is-ghost is-small" disabled={busy !== null} onClick={() => remove(b)}>
                  {busy === b.id ? r("deleting") : r("delete")}
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </>
  );
}
