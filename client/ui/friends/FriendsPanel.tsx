import { useEffect, useState } from "react";
import { changeUserSearch, refreshUserSearch, runFriendAction } from "../../core/friends/friendsModel";
import { useFriendsStore } from "../../core/friends/friendsStore";
import type { FriendRequest, UserSearchResult } from "../../core/records/types";
import { useServerStore } from "../../core/servers/serverStore";
import { useWorkspaceStore } from "../../core/workspace/workspaceStore";
import { formatDateTime, useLocale, useT } from "../i18n";
import { SHORT_DATE_TIME } from "../conversations/ConversationInbox";
import { contactOf, searchActions, useFriendContacts } from "./contacts";
import { PresenceLabel, SocialAvatar } from "./Person";
import { SelectedPerson } from "./SelectedPerson";
import { openDirectMessage, setBlocked } from "../members/personActions";
import { acceptRequest, type RequestUser } from "./socialActions";
import { useSocialDialogs } from "./socialDialogs";
import "./friends.css";

type Busy = ReadonlySet<string>;

/** Per-button running state: a key per action and person, so one row's request leaves the others usable. */
function useBusy() {
  const [busy, setBusy] = useState<Busy>(new Set());
  const run = async (key: string, work: () => Promise<unknown>) => {
    if (busy.has(key)) return;
    setBusy((s) => new Set(s).add(key));
    try {
      await work();
    } finally {
      setBusy((s) => {
        const next = new Set(s);
        next.delete(key);
        return next;
      });
    }
  };
  return { busy, run };
}

function PersonLine({ user, extra }: { user: { displayName: string; username: string; avatarUrl: string | null; status: UserSearchResult["status"] }; extra?: string }) {
  return (
    <>
      <SocialAvatar url={user.avatarUrl} name={user.displayName} status={user.status} size="sm" />
      <span className="social-person-text">
        <strong>{user.displayName}</strong>
        <small>
          @{user.username} · <PresenceLabel status={user.status} />
          {extra ? ` / ${extra}` : ""}
        </small>
      </span>
    </>
  );
}

function UserSearch({ busy, run }: ReturnType<typeof useBusy>) {
  const t = useT();
  const query = useFriendsStore((s) => s.searchQuery);
  const results = useFriendsStore((s) => s.searchResults);
  const loading = useFriendsStore((s) => s.searchLoading);
  const friends = useFriendsStore((s) => s.friends);
  const servers = useServerStore((s) => s.servers);
  const members = useServerStore((s) => s.members);
  const incoming = useFriendsStore((s) => s.incomingRequests);
  const outgoing = useFriendsStore((s) => s.outgoingRequests);
  const blocked = useFriendsStore((s) => s.blockedUsers);
  // Relationships change by our own actions and live (a request answered elsewhere): the rows follow either way.
  useEffect(() => {
    void refreshUserSearch();
  }, [friends, incoming, outgoing, blocked]);
  const short = query.trim().length < 2;
  const open = (r: UserSearchResult) => {
    const direct = friends.find((f) => f.userId === r.userId)?.directConversationId ?? null;
    openDirectMessage(contactOf(r, direct, servers, members));
  };
  return (
    <section className="social-section user-search">
      <p className="kicker">{t("social.panel.findUserKicker")}</p>
      <h3>{t("social.panel.addFriendTitle")}</h3>
      <input
        type="search"
        className="social-search-input"
        value={query}
        placeholder={t("social.search.placeholder")}
        aria-label={t("social.search.aria")}
        onChange={(e) => changeUserSearch(e.target.value)}
      />
      {short ? (
        <p className="social-empty-note">{t("social.search.minChars")}</p>
      ) : loading ? (
        <p className="social-empty-note" role="status">
          {t("social.search.loading")}
        </p>
      ) : results.length === 0 ? (
        <p className="social-empty-note">{t("social.search.noResults")}</p>
      ) : (
        <ul className="social-list">
          {results.map((r) => {
            const hasDirect = !!friends.find((f) => f.userId === r.userId)?.directConversationId;
            return (
              <li key={r.userId} className="social-row" data-user-id={r.userId}>
                <PersonLine user={r} />
                <span className="social-row-actions">
                  {searchActions(r, hasDirect).map((action) => {
                    const key = `${action}:${r.userId}`;
                    switch (action) {
                      case "open":
                      case "startMessage":
                        return (
                          <button key={action} type="button" className="button is-primary is-small" onClick={() => open(r)}>
                            {t(action === "open" ? "social.actions.open" : "social.actions.startMessage")}
                          </button>
                        );
                      case "blockedChip":
                        return (
                          <span key={action} className="chip is-danger">
                            {t("social.state.blocked")}
                          </span>
                        );
                      case "sendRequest":
                        return (
                          <button key={action} type="button" className="button is-primary is-small" disabled={busy.has(key)} onClick={() => void run(key, () => runFriendAction("send", r.userId))}>
                            {busy.has(key) ? t("social.actions.sendingRequest") : t("social.actions.sendRequest")}
                          </button>
                        );
                      case "acceptReject":
                        return <RequestButtons key={action} friendshipId={r.friendshipId!} user={r} busy={busy} run={run} />;
                      case "withdraw":
                        return <WithdrawButton key={action} friendshipId={r.friendshipId!} busy={busy} run={run} />;
                    }
                  })}
                </span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

function RequestButtons({ friendshipId, user, busy, run }: { friendshipId: string; user: RequestUser } & ReturnType<typeof useBusy>) {
  const t = useT();
  const accepting = busy.has(`accept:${friendshipId}`);
  const rejecting = busy.has(`reject:${friendshipId}`);
  return (
    <>
      <button type="button" className="button is-primary is-small" disabled={accepting || rejecting} onClick={() => void run(`accept:${friendshipId}`, () => acceptRequest(friendshipId, user))}>
        {accepting ? t("social.actions.accepting") : t("social.actions.accept")}
      </button>
      <button type="button" className="button is-ghost is-small" disabled={accepting || rejecting} onClick={() => void run(`reject:${friendshipId}`, () => runFriendAction("reject", friendshipId))}>
        {rejecting ? t("social.actions.rejecting") : t("social.actions.reject")}
      </button>
    </>
  );
}

function WithdrawButton({ friendshipId, busy, run }: { friendshipId: string } & ReturnType<typeof useBusy>) {
  const t = useT();
  const key = `cancel:${friendshipId}`;
  return (
    <button type="button" className="button is-ghost is-small" disabled={busy.has(key)} onClick={() => void run(key, () => runFriendAction("cancel", friendshipId))}>
      {busy.has(key) ? t("social.actions.cancelling") : t("social.actions.cancelRequest")}
    </button>
  );
}

function Requests({ busy, run }: ReturnType<typeof useBusy>) {
  const t = useT();
  const locale = useLocale();
  const incoming = useFriendsStore((s) => s.incomingRequests);
  const outgoing = useFriendsStore((s) => s.outgoingRequests);
  const row = (r: FriendRequest, actions: React.ReactNode, when: boolean) => (
    <li key={r.friendshipId} className="social-row" data-user-id={r.user.userId}>
      <PersonLine user={r.user} extra={when ? formatDateTime(locale, r.createdAt, SHORT_DATE_TIME) : undefined} />
      <span className="social-row-actions">{actions}</span>
    </li>
  );
  return (
    <>
      {incoming.length > 0 && (
        <section className="social-section incoming-requests">
          <p className="kicker">{t("social.panel.incomingKicker")}</p>
          <h3>{t("social.panel.incomingTitle", { count: incoming.length })}</h3>
          <ul className="social-list">{incoming.map((r) => row(r, <RequestButtons friendshipId={r.friendshipId} user={r.user} busy={busy} run={run} />, true))}</ul>
        </section>
      )}
      {outgoing.length > 0 && (
        <section className="social-section outgoing-requests">
          <p className="kicker">{t("social.panel.outgoingKicker")}</p>
          <h3>{t("social.panel.outgoingTitle", { count: outgoing.length })}</h3>
          <ul className="social-list">
            {outgoing.map((r) =>
              row(
                r,
                <>
                  <span className="chip">{t("social.state.pending")}</span>
                  <WithdrawButton friendshipId={r.friendshipId} busy={busy} run={run} />
                </>,
                false,
              ),
            )}
          </ul>
        </section>
      )}
    </>
  );
}

function FriendsAndBlocked({ busy, run }: ReturnType<typeof useBusy>) {
  const t = useT();
  const friends = useFriendContacts();
  const blocked = useFriendsStore((s) => s.blockedUsers);
  const selectedUser = useWorkspaceStore((s) => s.selectedDirectContact?.userId ?? null);
  return (
    <>
      <section className="social-section friends-list">
        <p className="kicker">{t("social.friendsSidebar.kicker")}</p>
        <h3>{friends.length > 0 ? t("social.friendsSidebar.subtitle", { count: friends.length }) : t("social.friendsSidebar.noFriendsTitle")}</h3>
        {friends.length === 0 ? (
          <p className="social-empty-note">{t("social.friendsSidebar.noFriendsBody")}</p>
        ) : (
          <ul className="social-list">
            {friends.map((f) => (
              <li key={f.userId} data-user-id={f.userId}>
                <button type="button" className={`social-row is-button${selectedUser === f.userId ? " is-active" : ""}`} onClick={() => openDirectMessage(f)}>
                  <PersonLine user={f} />
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
      {blocked.length > 0 && (
        <section className="social-section blocked-list">
          <p className="kicker">{t("social.state.blocked")}</p>
          <ul className="social-list">
            {blocked.map((u) => {
              const key = `unblock:${u.userId}`;
              return (
                <li key={u.userId} className="social-row" data-user-id={u.userId}>
                  <SocialAvatar url={u.avatarUrl} name={u.displayName} size="sm" />
                  <span className="social-person-text">
                    <strong>{u.displayName}</strong>
                    <small>@{u.username}</small>
                  </span>
                  <span className="social-row-actions">
                    <button type="button" className="button is-ghost is-small" disabled={busy.has(key)} onClick={() => void run(key, () => setBlocked(u.userId, u.displayName, false, "workspace"))}>
                      {busy.has(key) ? t("social.actions.unblocking") : t("social.actions.unblock")}
                    </button>
                  </span>
                </li>
              );
            })}
          </ul>
        </section>
      )}
    </>
  );
}

/** The right column of the friends workspace: groups, safety notes, user search, requests, friends, blocks and the selected person. */
export function FriendsPanel() {
  const t = useT();
  const openDialog = useSocialDialogs((s) => s.open);
  const actions = useBusy();
  return (
    <aside className="friends-requests-panel">
      <header className="social-panel-header">
        <p className="kicker">{t("social.conversationPanel.kicker")}</p>
        <h2>{t("social.conversationPanel.title")}</h2>
        <p>{t("social.conversationPanel.subtitle")}</p>
      </header>
      <section className="social-section">
        <p className="kicker">{t("social.conversationPanel.quickActionKicker")}</p>
        <h3>{t("social.conversationPanel.newGroupTitle")}</h3>
        <button type="button" className="button is-primary is-small social-create-group" onClick={() => openDialog({ kind: "newGroup" })}>
          {t("social.actions.createGroup")}
        </button>
        <p className="social-note">{t("social.conversationPanel.newGroupBody")}</p>
      </section>
      <section className="social-section">
        <p className="kicker">{t("social.conversationPanel.safetyKicker")}</p>
        <h3>{t("social.conversationPanel.safetyTitle")}</h3>
        <p className="social-note">
          <strong>{t("social.conversationPanel.safetyPrivacyLabel")}</strong> {t("social.conversationPanel.safetyPrivacyBody")}
        </p>
        <p className="social-note">
          <strong>{t("social.conversationPanel.safetyModerationLabel")}</strong> {t("social.conversationPanel.safetyModerationBody")}
        </p>
      </section>
      <UserSearch {...actions} />
      <Requests {...actions} />
      <SelectedPerson {...actions} />
      <FriendsAndBlocked {...actions} />
    </aside>
  );
}

export type BusyProps = ReturnType<typeof useBusy>;
