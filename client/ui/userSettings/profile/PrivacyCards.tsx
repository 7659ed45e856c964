import { useState } from "react";
import { describeApiError } from "../../../core/api/describeApiError";
import { friendsApi, userApi } from "../../../core/api/socialApi";
import { loadFriendsOverview } from "../../../core/friends/friendsModel";
import { useFriendsStore } from "../../../core/friends/friendsStore";
import type { User, UserRef } from "../../../core/records/types";
import { useAuthStore } from "../../../core/session/authStore";
import { toast } from "../../../core/toast/toastStore";
import { formatDateTime, useLocale, useT } from "../../i18n";
import { SettingsCard, SwitchRow } from "../parts";

/** Who may open a new direct conversation with the user. */
export function DirectMessagesCard({ user }: { user: User }) {
  const t = useT();
  const [saving, setSaving] = useState(false);
  const toggle = async () => {
    setSaving(true);
    try {
      const saved = await userApi.updateMe({ allowDirectMessagesFromNonFriends: !user.allowDirectMessagesFromNonFriends });
      useAuthStore.getState().updateUser({ allowDirectMessagesFromNonFriends: saved.allowDirectMessagesFromNonFriends });
      toast.success(t(saved.allowDirectMessagesFromNonFriends ? "settings.toast.directMessagesEnabled" : "settings.toast.directMessagesDisabled"));
    } catch (error) {
      toast.error(describeApiError(error, "settings.toast.directMessagesFailed"));
    } finally {
      setSaving(false);
    }
  };
  return (
    <SettingsCard>
      <SwitchRow
        title={t("settings.profile.directMessagesTitle")}
        subtitle={t("settings.profile.directMessagesSubtitle")}
        checked={user.allowDirectMessagesFromNonFriends}
        disabled={saving}
        onChange={() => void toggle()}
      />
    </SettingsCard>
  );
}

function BlockedRow({ blocked }: { blocked: UserRef & { blockedAt?: string | null } }) {
  const t = useT();
  const locale = useLocale();
  const [removing, setRemoving] = useState(false);
  const unblock = async () => {
    setRemoving(true);
    try {
      await friendsApi.unblockUser(blocked.userId);
      await loadFriendsOverview();
      toast.success(t("settings.toast.unblockSuccess"));
    } catch (error) {
      toast.error(describeApiError(error, "settings.toast.unblockFailed"));
      setRemoving(false);
    }
  };
  const name = blocked.displayName || blocked.username;
  return (
    <li className="user-settings-row">
      <span className="user-settings-row-avatar" aria-hidden="true">
        {blocked.avatarUrl ? <img src={blocked.avatarUrl} alt="" /> : name.charAt(0).toUpperCase()}
      </span>
      <span className="user-settings-row-text">
        <strong>{name}</strong>
        <small>
          @{blocked.username}
          {blocked.blockedAt ? ` · ${t("settings.profile.blockedAt", { value: formatDateTime(locale, blocked.blockedAt) })}` : ""}
        </small>
      </span>
      <button type="button" className="button is-ghost is-small" disabled={removing} onClick={() => void unblock()}>
        {removing ? t("settings.profile.unblocking") : t("settings.profile.unblock")}
      </button>
    </li>
  );
}

/** The people the user blocked, each with a way back. */
export function BlockedUsersCard() {
  const t = useT();
  const blocked = useFriendsStore((s) => s.blockedUsers);
  return (
    <SettingsCard title={t("settings.profile.blockedTitle")} subtitle={t("settings.profile.blockedSubtitle")}>
      {blocked.length === 0 ? (
        <p className="user-settings-empty">{t("settings.profile.blockedEmpty")}</p>
      ) : (
        <ul className="user-settings-list">
          {blocked.map((b) => (
            <BlockedRow key={b.userId} blocked={b} />
          ))}
        </ul>
      )}
    </SettingsCard>
  );
}
