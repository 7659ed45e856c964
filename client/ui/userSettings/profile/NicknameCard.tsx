import { useState, type FormEvent } from "react";
import { describeApiError } from "../../../core/api/describeApiError";
import { serverApi } from "../../../core/api/serverApi";
import type { Server, ServerMember } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { canSaveNickname, NICKNAME_MAX } from "./profileRules";

/** The user's nickname in the active server. */
export function NicknameCard({ server, member }: { server: Server; member: ServerMember }) {
  const t = useT();
  const [value, setValue] = useState(member.nickname ?? "");
  const [saving, setSaving] = useState(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving || !canSaveNickname(value, member.nickname)) return;
    setSaving(true);
    try {
      const saved = await serverApi.setMyNickname(server.id, value);
      useServerStore.getState().replaceMember(server.id, saved);
      setValue(saved.nickname ?? "");
      toast.success(t("settings.profile.nicknameSaved"));
    } catch (error) {
      toast.error(describeApiError(error, "settings.profile.nicknameFailed"));
    } finally {
      setSaving(false);
    }
  };

  return (
    <form className="user-settings-card modal-form" onSubmit={(e) => void submit(e)}>
      <h3>{t("settings.profile.nicknameTitle")}</h3>
      <p className="user-settings-subtitle">{t("settings.profile.nicknameHint", { server: server.name })}</p>
      <label className="field">
        <input
          name="nickname"
          aria-label={t("settings.profile.nicknameTitle")}
          value={value}
          maxLength={NICKNAME_MAX}
          placeholder={t("settings.profile.nicknamePlaceholder")}
          autoComplete="off"
          onChange={(e) => setValue(e.target.value)}
        />
      </label>
      <div className="modal-actions">
        <button type="submit" className="button is-primary" disabled={saving || !canSaveNickname(value, member.nickname)}>
          {saving ? t("settings.profile.saving") : t("settings.profile.save")}
        </button>
      </div>
    </form>
  );
}
