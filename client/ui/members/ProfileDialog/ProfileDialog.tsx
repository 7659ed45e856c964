import { useEffect, useState } from "react";
import { memberColor } from "../../../core/admin/hierarchy";
import { describeApiError } from "../../../core/api/describeApiError";
import { userApi } from "../../../core/api/socialApi";
import { useFriendsStore } from "../../../core/friends/friendsStore";
import type { ProfileSummary } from "../../../core/records/types";
import { toast } from "../../../core/toast/toastStore";
import { formatDate, formatRelativeTime, useLocale, useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";
import { useMemberOverlays, type ProfileRequest } from "../memberOverlays";
import { useMemberTarget } from "../MemberMenu/useMenuTarget";
import { MemberAvatar } from "../parts/MemberAvatar";
import { NoteField, PROFILE_NOTE_KEYS } from "../parts/NoteField";
import { useShownPresence } from "../parts/presence";
import { memberRoles, RoleChips } from "../parts/RoleChips";
import { useNote } from "../parts/useNote";
import { openOrCreateDirect } from "../personActions";
import { ProfileFriends, ProfileServers } from "./ProfileLists";

type Tab = "info" | "servers" | "friends";

export function ProfileDialog() {
  const request = useMemberOverlays((s) => s.profile);
  if (!request) return null;
  return <Profile key={`${request.userId}:${request.serverId ?? ""}`} request={request} />;
}

/** The full profile: summary and private note load together; a summary that fails closes the dialog. */
function Profile({ request }: { request: ProfileRequest }) {
  const t = useT();
  const locale = useLocale();
  const close = useMemberOverlays((s) => s.closeProfile);
  const [summary, setSummary] = useState<ProfileSummary | null>(null);
  const [tab, setTab] = useState<Tab>("info");
  const [opening, setOpening] = useState(false);
  const note = useNote(request.userId, "profile.toast.noteSaveFailed");
  const target = useMemberTarget(request.serverId ?? "", request.userId);
  const friend = useFriendsStore((s) => s.friends.find((f) => f.userId === request.userId) ?? null);
  const presence = useShownPresence(request.userId, summary?.status ?? target?.member.status ?? "offline");

  useEffect(() => {
    let live = true;
    userApi.getProfileSummary(request.userId).then(
      (answer) => live && setSummary(answer),
      (error: unknown) => {
        if (!live) return;
        toast.error(describeApiError(error, "profile.toast.loadFailed"));
        close();
      },
    );
    return () => {
      live = false;
    };
  }, [request.userId, close]);

  const closeAfterSave = () => void note.save().finally(close);
  const member = target?.member ?? null;
  const self = summary?.isCurrentUser ?? false;
  const name = summary?.displayName || member?.displayName || (summary ? t("profile.modal.userFallback") : t("profile.modal.loadingTitle"));
  const color = member && target ? memberColor(member, target.ctx.roles) : null;
  const nickname = member?.nickname && summary && member.nickname.toLocaleLowerCase() !== summary.displayName.toLocaleLowerCase() ? member.nickname : null;
  const sendMessage = async () => {
    setOpening(true);
    const ok = await openOrCreateDirect(request.userId, summary?.directConversationId ?? null);
    setOpening(false);
    if (ok) closeAfterSave();
  };

  return (
    <Modal onClose={closeAfterSave} className="user-profile-shell" labelledBy="user-profile-name">
      <header className="user-profile-header" style={color ? { background: `linear-gradient(135deg, ${color}, color-mix(in srgb, ${color} 30%, #0b1530))` } : undefined}>
        <div className="user-profile-header-actions">
          {summary && !self && !summary.isBot && (
            <button type="button" className="button is-primary is-small" disabled={opening} onClick={() => void sendMessage()}>
              {t(opening ? "profile.modal.messageOpening" : "profile.modal.message")}
            </button>
          )}
          <button type="button" className="user-profile-close" aria-label={t("profile.modal.closeAria")} title={t("profile.modal.closeAria")} onClick={closeAfterSave}>
            ×
          </button>
        </div>
      </header>
      <div className="user-profile-identity">
        <MemberAvatar url={summary?.avatarUrl ?? member?.avatarUrl ?? null} name={name} status={presence} size="large" />
        <div>
          <h2 id="user-profile-name" className="user-profile-name">
            {name}
            {summary?.isBot && <span className="member-bot-badge">{t("common.botBadge")}</span>}
          </h2>
          {summary && <p className="member-popout-username">@{summary.username}</p>}
          {nickname && <p className="user-profile-nickname">{t("profile.modal.nicknameInServer", { value: nickname })}</p>}
        </div>
      </div>
      <ul className="user-profile-badges">
        {summary ? (
          <>
            <li className="user-profile-badge">{t(`presence.${presence}`)}</li>
            {!self && (
              <li className="user-profile-badge">
                {friend ? (friend.friendsSince ? t("profile.badge.friendSince", { value: formatDate(locale, friend.friendsSince) }) : t("profile.badge.friend")) : t("profile.badge.notFriend")}
              </li>
            )}
            {member && <li className="user-profile-badge">{t("profile.badge.inServer", { value: formatRelativeTime(locale, member.joinedAt) })}</li>}
          </>
        ) : (
          <li className="user-profile-badge is-muted">{t("profile.modal.loadingBadges")}</li>
        )}
      </ul>
      <div className="modal-tabs" role="tablist">
        {(["info", "servers", "friends"] as const).map((id) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} className={`modal-tab${tab === id ? " is-active" : ""}`} onClick={() => setTab(id)}>
            {t(id === "info" ? "profile.tab.info" : id === "servers" ? (self ? "profile.tab.servers" : "profile.tab.mutualServers") : self ? "profile.tab.friends" : "profile.tab.mutualFriends")}
          </button>
        ))}
      </div>
      <div className="user-profile-tab" role="tabpanel">
        {tab === "info" && (
          <>
            {member && target && (
              <section>
                <h3 className="member-section-title">{t("profile.section.serverRoles")}</h3>
                <RoleChips roles={memberRoles(member, target.ctx.roles)} emptyKey="members.popout.rolesEmpty" />
              </section>
            )}
            <NoteField note={note} keys={PROFILE_NOTE_KEYS} />
          </>
        )}
        {tab === "servers" && <ProfileServers summary={summary} self={self} />}
        {tab === "friends" && <ProfileFriends summary={summary} self={self} />}
      </div>
    </Modal>
  );
}
