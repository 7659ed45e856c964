import { runFriendAction, sharedServers } from "../../core/friends/friendsModel";
import { useConversationStore } from "../../core/conversations/conversationStore";
import { useFriendsStore } from "../../core/friends/friendsStore";
import { useAuthStore } from "../../core/session/authStore";
import { useServerStore } from "../../core/servers/serverStore";
import { useWorkspaceStore } from "../../core/workspace/workspaceStore";
import { otherMember } from "../conversations/inbox";
import { serverInitials } from "../conversations/inviteStatus";
import { useT } from "../i18n";
import type { BusyProps } from "./FriendsPanel";
import { setBlocked } from "../members/personActions";

/** The person in view: the chosen contact, or the other member of the open direct conversation. */
function useSelectedPerson() {
  const meId = useAuthStore((s) => s.user?.id ?? null);
  const contact = useWorkspaceStore((s) => s.selectedDirectContact);
  const selectedId = useWorkspaceStore((s) => s.selectedConversationId);
  const summary = useConversationStore((s) => (selectedId ? s.summaries[selectedId] : undefined));
  if (contact) return { userId: contact.userId, displayName: contact.displayName };
  const other = summary?.type === "direct" ? otherMember(summary, meId) : null;
  return other ? { userId: other.userId, displayName: other.displayName || other.username } : null;
}

export function SelectedPerson({ busy, run }: BusyProps) {
  const t = useT();
  const person = useSelectedPerson();
  const isFriend = useFriendsStore((s) => !!person && s.friends.some((f) => f.userId === person.userId));
  const isBlocked = useFriendsStore((s) => !!person && s.blockedUsers.some((u) => u.userId === person.userId));
  const servers = useServerStore((s) => s.servers);
  const members = useServerStore((s) => s.members);
  if (!person) return null;
  const shared = sharedServers(person.userId, servers, members);
  const removeKey = `remove:${person.userId}`;
  const blockKey = `block:${person.userId}`;
  return (
    <section className="social-section selected-person" data-user-id={person.userId}>
      <p className="kicker">{t("social.conversationPanel.selectedKicker")}</p>
      <h3>{person.displayName}</h3>
      <div className="social-row-actions">
        {isFriend && (
          <button type="button" className="button is-ghost is-small" disabled={busy.has(removeKey)} onClick={() => void run(removeKey, () => runFriendAction("remove", person.userId))}>
            {busy.has(removeKey) ? t("social.actions.removingFriend") : t("social.actions.removeFriend")}
          </button>
        )}
        <button
          type="button"
          className={`button is-small ${isBlocked ? "is-ghost" : "is-danger"}`}
          disabled={busy.has(blockKey)}
          onClick={() => void run(blockKey, () => setBlocked(person.userId, person.displayName, !isBlocked, "workspace"))}
        >
          {busy.has(blockKey) ? t(isBlocked ? "social.actions.unblocking" : "social.actions.blocking") : t(isBlocked ? "social.actions.unblock" : "social.actions.block")}
        </button>
      </div>
      <p className="kicker">{t("social.conversationPanel.sharedServersTitle")}</p>
      {shared.length === 0 ? (
        <p className="social-empty-note">{t(isFriend ? "social.conversationPanel.noSharedServerFriend" : "social.conversationPanel.noSharedServerUser")}</p>
      ) : (
        <ul className="social-list">
          {shared.map((s) => (
            <li key={s.id} className="social-row">
              <span className="social-avatar is-sm is-square" aria-hidden="true">
                {s.iconUrl ? <img src={s.iconUrl} alt="" draggable={false} /> : <span className="social-avatar-text">{serverInitials(s.name).slice(0, 1)}</span>}
              </span>
              <span className="social-person-text">
                <strong>{s.name}</strong>
                <small>{t("social.conversationPanel.sharedServerMembers", { count: members[s.id]?.length ?? 0 })}</small>
              </span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
