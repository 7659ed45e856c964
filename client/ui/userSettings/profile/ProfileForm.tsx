import { useState, type FormEvent } from "react";
import { describeApiError } from "../../../core/api/describeApiError";
import { userApi } from "../../../core/api/socialApi";
import { applyUserProfileUpdate } from "../../../core/friends/profileFanOut";
import type { User } from "../../../core/records/types";
import { useAuthStore } from "../../../core/session/authStore";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { ABOUT_ME_MAX, canSaveProfile, DISPLAY_NAME_MAX, PRONOUNS_MAX } from "./profileRules";

/** Display name, pronouns and about me, saved together. */
export function ProfileForm({ user }: { user: User }) {
  const t = useT();
  const [displayName, setDisplayName] = useState(user.displayName);
  const [pronouns, setPronouns] = useState(user.pronouns ?? "");
  const [aboutMe, setAboutMe] = useState(user.aboutMe ?? "");
  const [saving, setSaving] = useState(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving || !canSaveProfile(displayName)) return;
    setSaving(true);
    try {
      const saved = await userApi.updateMe({ displayName: displayName.trim(), aboutMe, pronouns });
      useAuthStore.getState().updateUser({ aboutMe: saved.aboutMe, pronouns: saved.pronouns });
      applyUserProfileUpdate({ userId: saved.id, displayName: saved.displayName, avatarUrl: saved.avatarUrl });
      setDisplayName(saved.displayName);
      setPronouns(saved.pronouns ?? "");
      setAboutMe(saved.aboutMe ?? "");
      toast.success(t("settings.toast.profileUpdated"));
    } catch (error) {
      toast.error(describeApiError(error, "settings.toast.profileUpdateFailed"));
    } finally {
      setSaving(false);
    }
  };

  return (
    <form className="user-settings-card modal-form" onSubmit={(e) => void submit(e)}>
      <label className="field">
        <span className="field-label">{t("settings.profile.displayNameLabel")}</span>
        <input name="displayName" value={displayName} maxLength={DISPLAY_NAME_MAX} autoComplete="off" onChange={(e) => setDisplayName(e.target.value)} />
      </label>
      <label className="field">
        <span className="field-label">{t("settings.profile.pronounsLabel")}</span>
        <input
          name="pronouns"
          value={pronouns}
          maxLength={PRONOUNS_MAX}
          placeholder={t("settings.profile.pronounsPlaceholder")}
          autoComplete="off"
          onChange={(e) => setPronouns(e.target.value)}
        />
      </label>
      <label className="field">
        <span className="field-label">{t("settings.profile.aboutMeLabel")}</span>
        <textarea
          name="aboutMe"
          rows={4}
          value={aboutMe}
          maxLength={ABOUT_ME_MAX}
          placeholder={t("settings.profile.aboutMePlaceholder")}
          onChange={(e) => setAboutMe(e.target.value)}
        />
        <span className="field-counter">
          {aboutMe.length}/{ABOUT_ME_MAX}
        </span>
      </label>
      <div className="modal-actions">
        <button type="submit" className="button is-primary" disabled={saving || !canSaveProfile(displayName)}>
          {saving ? t("settings.profile.saving") : t("settings.profile.save")}
        </button>
      </div>
    </form>
  );
}
