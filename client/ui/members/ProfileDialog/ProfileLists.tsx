import { useFriendsStore } from "../../../core/friends/friendsStore";
import type { ProfileSummary } from "../../../core/records/types";
import { useT } from "../../i18n";
import { MemberAvatar } from "../parts/MemberAvatar";

/** The servers tab: the user's own servers on their own profile, else the servers shared with them. */
export function ProfileServers({ summary, self }: { summary: ProfileSummary | null; self: boolean }) {
  const t = useT();
  if (!summary) return <p className="member-empty-line">{t("profile.section.serversLoading")}</p>;
  if (summary.mutualServers.length === 0) return <p className="member-empty-line">{t(self ? "profile.section.serversEmptySelf" : "profile.section.serversEmptyOther")}</p>;
  return (
    <ul className="user-profile-list">
      {summary.mutualServers.map((s) => (
        <li key={s.serverId} className="user-profile-list-row">
          <MemberAvatar url={s.iconUrl} name={s.name} />
          <span className="user-profile-list-name">{s.name}</span>
          <span className="user-profile-list-detail">{t("common.membersCount", { count: s.memberCount })}</span>
        </li>
      ))}
    </ul>
  );
}

/** The friends tab: one's own accepted friends, else the friends both have. */
export function ProfileFriends({ summary, self }: { summary: ProfileSummary | null; self: boolean }) {
  const t = useT();
  const own = useFriendsStore((s) => s.friends);
  if (!summary) return <p className="member-empty-line">{t("profile.section.friendsLoading")}</p>;
  const people = self ? own : summary.mutualFriends;
  if (people.length === 0) return <p className="member-empty-line">{t(self ? "profile.section.friendsEmptySelf" : "profile.section.friendsEmptyOther")}</p>;
  return (
    <ul className="user-profile-list">
      {people.map((p) => (
        <li key={p.userId} className="user-profile-list-row">
          <MemberAvatar url={p.avatarUrl} name={p.displayName} />
          <span className="user-profile-list-name">{p.displayName}</span>
          <span className="user-profile-list-detail">@{p.username}</span>
        </li>
      ))}
    </ul>
  );
}
