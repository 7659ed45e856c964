import { useRef, useState } from "react";
import { uploadFile } from "../../../core/api/attachments";
import { describeApiError } from "../../../core/api/describeApiError";
import { userApi } from "../../../core/api/socialApi";
import { applyUserProfileUpdate } from "../../../core/friends/profileFanOut";
import type { User } from "../../../core/records/types";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { avatarContentType } from "./profileRules";

function showUser(user: User): void {
  applyUserProfileUpdate({ userId: user.id, displayName: user.displayName, avatarUrl: user.avatarUrl });
}

/** Banner, avatar and names, with the avatar's upload and removal. */
export function IdentityCard({ user }: { user: User }) {
  const t = useT();
  const input = useRef<HTMLInputElement>(null);
  const [busy, setBusy] = useState<"upload" | "remove" | null>(null);
  const name = user.displayName || user.username;

  const upload = async (file: File) => {
    const type = avatarContentType(file);
    if (type === null) {
      toast.error(t("settings.toast.avatarTypeInvalid"));
      return;
    }
    setBusy("upload");
    try {
      const { objectKey } = await uploadFile(userApi.createAvatarUploadSession, file, type);
      showUser(await userApi.finalizeAvatarUpload(objectKey));
      toast.success(t("settings.toast.avatarUpdated"));
    } catch (error) {
      toast.error(describeApiError(error, "settings.toast.avatarUpdateFailed"));
    } finally {
      setBusy(null);
    }
  };

  const remove = async () => {
    setBusy("remove");
    try {
      showUser(await userApi.deleteAvatar());
      toast.success(t("settings.toast.avatarRemoved"));
    } catch (error) {
      toast.error(describeApiError(error, "settings.toast.avatarRemoveFailed"));
    } finally {
      setBusy(null);
    }
  };

  return (
    <section className="user-settings-card user-identity-card">
      <div className="user-identity-banner" style={user.bannerUrl ? { backgroundImage: `url("${encodeURI(user.bannerUrl)}")` } : undefined} />
      <div className="user-identity-row">
        <span className="user-identity-avatar">
          {user.avatarUrl ? <img src={user.avatarUrl} alt="" /> : <span aria-hidden="true">{name.charAt(0).toUpperCase()}</span>}
        </span>
        <span className="user-identity-names">
          <strong>{name}</strong>
          <span>@{user.username}</span>
        </span>
        <span className="user-identity-actions">
          <input
            ref={input}
            type="file"
            name="avatar"
            accept="image/png,image/jpeg,image/webp"
            hidden
            onChange={(e) => {
              const file = e.target.files?.[0];
              e.target.value = "";
              if (file) void upload(file);
            }}
          />
          <button type="button" className="button is-primary is-small" disabled={busy !== null} onClick={() => input.current?.click()}>
            {busy === "upload" ? t("common.loading") : t("settings.profile.uploadAvatar")}
          </button>
          <button type="button" className="button is-ghost is-small" disabled={busy !== null || !user.avatarUrl} onClick={() => void remove()}>
            {t("settings.profile.removeAvatar")}
          </button>
        </span>
      </div>
    </section>
  );
}
