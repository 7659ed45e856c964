import { useRef, useState, type FormEvent } from "react";
import { createEmoji, EMOJI_FILE_TYPES, EMOJI_NAME_MAX, renameEmojiError, splitEmojis } from "../../../core/admin/serverContent";
import { describeApiError } from "../../../core/api/describeApiError";
import { serverApi } from "../../../core/api/serverApi";
import type { CustomEmoji } from "../../../core/records/types";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { SectionHeader, useBusy, useLoadedList } from "./shared";

/** The accepted emoji files, by type or (when the system gives none) by extension. */
export function emojiFileAccepted(file: Pick<File, "name" | "type">): boolean {
  if (file.type) return (EMOJI_FILE_TYPES as readonly string[]).includes(file.type);
  return /\.(png|gif|webp)$/i.test(file.name);
}

function NewEmoji({ serverId, onCreated }: { serverId: string; onCreated(e: CustomEmoji): void }) {
  const t = useT();
  const e = (k: string) => t(`serverSettings.emojis.${k}`);
  const [name, setName] = useState("");
  const [file, setFile] = useState<File | null>(null);
  const [error, setError] = useState("");
  const [busy, run] = useBusy();
  const input = useRef<HTMLInputElement>(null);
  const clear = () => {
    setName("");
    setFile(null);
    setError("");
  };
  const submit = (ev: FormEvent) => {
    ev.preventDefault();
    void run("create", async () => {
      const result = await createEmoji(serverId, file, name);
      if ("error" in result) {
        // Local checks answer with a message key and stay beside the form; the service's refusals come mapped and are toasted.
        if (result.error.startsWith("serverSettings.emojis.")) setError(t(result.error));
        else toast.error(result.error);
        return;
      }
      clear();
      onCreated(result);
      toast.success(e("createSuccess"));
    });
  };
  return (
    <form className="settings-card" onSubmit={submit}>
      <div className="settings-card-head">
        <h3>{e("createTitle")}</h3>
        <span className="settings-chip">{e("createChip")}</span>
      </div>
      <p className="modal-body">{e("createBody")}</p>
      <label className="field">
        <span className="field-label">{e("nameLabel")}</span>
        <input name="emojiName" value={name} maxLength={EMOJI_NAME_MAX} placeholder={e("namePlaceholder")} autoComplete="off" onChange={(v) => setName(v.target.value)} />
      </label>
      <div className="field">
        <span className="field-label">{e("fileLabel")}</span>
        <div className="settings-row-actions">
          <input
            ref={input}
            type="file"
            hidden
            name="emojiFile"
            accept={EMOJI_FILE_TYPES.join(",")}
            onChange={(v) => {
              const chosen = v.target.files?.[0] ?? null;
              v.target.value = "";
              if (chosen && !emojiFileAccepted(chosen)) {
                setError(e("fileType"));
                return;
              }
              setFile(chosen);
              setError("");
            }}
          />
          <button type="button" className="button is-secondary is-small" onClick={() => input.current?.click()}>
            {file ? e("changeFile") : e("selectFile")}
          </button>
          <span className="field-hint emoji-file-name">{file ? file.name : e("noFile")}</span>
        </div>
      </div>
      {error !== "" && (
        <p className="field-error" role="alert">
          {error}
        </p>
      )}
      <div className="modal-actions">
        <button type="button" className="button is-ghost" disabled={busy !== null} onClick={clear}>
          {e("clear")}
        </button>
        <button type="submit" className="button is-primary" disabled={busy !== null}>
          {busy ? e("createBusy") : e("create")}
        </button>
      </div>
    </form>
  );
}

function OwnEmoji({ serverId, emoji, onSaved, onDeleted }: { serverId: string; emoji: CustomEmoji; onSaved(e: CustomEmoji): void; onDeleted(): void }) {
  const t = useT();
  const e = (k: string, v?: Record<string, string>) => t(`serverSettings.emojis.${k}`, v);
  const [name, setName] = useState(emoji.name);
  const [busy, run] = useBusy();
  const problem = renameEmojiError(name);
  const save = () =>
    void run("save", async () => {
      try {
        onSaved(await serverApi.updateEmoji(serverId, emoji.id, name.trim()));
        toast.success(e("updateSuccess"));
      } catch (error) {
        toast.error(describeApiError(error, "serverSettings.emojiUpdateFailed"));
      }
    });
  const remove = () => {
    if (!window.confirm(e("deleteConfirm", { name: emoji.name }))) return;
    void run("delete", async () => {
      try {
        await serverApi.deleteEmoji(serverId, emoji.id);
        onDeleted();
        toast.success(e("deleteSuccess"));
      } catch (error) {
        toast.error(describeApiError(error, "serverSettings.emojiDeleteFailed"));
      }
    });
  };
  return (
    <li className="settings-list-item emoji-item" data-emoji-id={emoji.id}>
      <img className="emoji-preview" src={emoji.imageUrl} alt="" />
      <div className="settings-list-main">
        <input
          className="emoji-name-input"
          aria-label={e("editName")}
          value={name}
          maxLength={EMOJI_NAME_MAX}
          onChange={(v) => setName(v.target.value)}
        />
        {problem ? <span className="field-error">{e(problem.slice("serverSettings.emojis.".length))}</span> : <span>{e(emoji.isAnimated ? "animated" : "static")}</span>}
      </div>
      <div className="settings-row-actions">
        <button type="button" className="button is-secondary is-small" disabled={busy !== null || problem !== null || name.trim() === emoji.name} onClick={save}>
          {busy === "save" ? e("saveBusy") : e("save")}
        </button>
        <button type="button" className="button is-ghost is-small" disabled={busy !== null} onClick={remove}>
          {busy === "delete" ? e("deleteBusy") : e("delete")}
        </button>
      </div>
    </li>
  );
}

export function EmojisSection({ serverId }: { serverId: string }) {
  const t = useT();
  const e = (k: string) => t(`serverSettings.emojis.${k}`);
  const [list, setList] = useLoadedList(serverId, () => serverApi.getEmojis(serverId), "serverSettings.emojisLoadFailed");
  const { own, external } = splitEmojis(list ?? []);
  return (
    <>
      <SectionHeader kicker="serverSettings.header.emojisKicker" title="serverSettings.header.emojisTitle" body="serverSettings.header.emojisBody" />
      <NewEmoji serverId={serverId} onCreated={(created) => setList((l) => [...(l ?? []), created])} />
      <div className="settings-card">
        <h3>{e("catalogTitle")}</h3>
        <p className="modal-body">{e("catalogBody")}</p>
        {list === null ? (
          <p className="modal-body" role="status">
            {e("loading")}
          </p>
        ) : own.length === 0 ? (
          <p className="modal-body">{e("empty")}</p>
        ) : (
          <ul className="settings-list emoji-catalog">
            {own.map((emoji) => (
              <OwnEmoji
                key={emoji.id}
                serverId={serverId}
                emoji={emoji}
                onSaved={(saved) => setList((l) => l && l.map((x) => (x.id === saved.id ? saved : x)))}
                onDeleted={() => setList((l) => l && l.filter((x) => x.id !== emoji.id))}
              />
            ))}
          </ul>
        )}
      </div>
      {external.length > 0 && (
        <div className="settings-card">
          <h3>{e("externalTitle")}</h3>
          <p className="modal-body">{e("externalBody")}</p>
          <ul className="settings-list">
            {external.map((emoji) => (
              <li key={emoji.id} className="settings-list-item emoji-item is-external">
                <img className="emoji-preview" src={emoji.imageUrl} alt="" />
                <div className="settings-list-main">
                  <strong>{emoji.name}</strong>
                  {emoji.sourceServerName && <span>{emoji.sourceServerName}</span>}
                </div>
                <span className="settings-chip">{e("externalChip")}</span>
              </li>
            ))}
          </ul>
        </div>
      )}
    </>
  );
}
