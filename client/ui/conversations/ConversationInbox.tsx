import { useMemo, useState } from "react";
import { conversationTitle, sortConversations } from "../../core/conversations/conversationModel";
import { useConversationStore } from "../../core/conversations/conversationStore";
import { useFriendsStore } from "../../core/friends/friendsStore";
import { useNotificationStore } from "../../core/notifications/notificationStore";
import type { ConversationSummary, Presence } from "../../core/records/types";
import { useAuthStore } from "../../core/session/authStore";
import { useVoiceStore } from "../../core/voiceLink/voiceStore";
import { useWorkspaceStore } from "../../core/workspace/workspaceStore";
import { SocialAvatar } from "../friends/Person";
import { useSocialDialogs } from "../friends/socialDialogs";
import { formatDateTime, lowerForSearch, useLocale, useT } from "../i18n";
import { SocialDialogs } from "./dialogs/SocialDialogs";
import { useHiddenConversations } from "./hiddenConversations";
import { avatarText, filterInbox, lastMessageLine, otherMember, shownInInbox, unreadByConversation, type InboxFilter } from "./inbox";
import "./conversations.css";

export const SHORT_DATE_TIME: Intl.DateTimeFormatOptions = { day: "2-digit", month: "short", hour: "2-digit", minute: "2-digit" };
const FILTERS: readonly InboxFilter[] = ["all", "direct", "group"];

/** The live presence of a direct conversation's other person: the friends list knows it best. */
function usePeerStatus(summary: ConversationSummary, meId: string | null): Presence | null {
  const other = summary.type === "direct" ? otherMember(summary, meId) : null;
  const friendStatus = useFriendsStore((s) => (other ? s.friends.find((f) => f.userId === other.userId)?.status : undefined));
  return other ? (friendStatus ?? other.status) : null;
}

function InboxItem({ summary, active, unread, inVoice, onHide }: { summary: ConversationSummary; active: boolean; unread: number; inVoice: number; onHide(): void }) {
  const t = useT();
  const locale = useLocale();
  const meId = useAuthStore((s) => s.user?.id ?? null);
  const select = useWorkspaceStore((s) => s.selectConversation);
  const status = usePeerStatus(summary, meId);
  const title = conversationTitle(summary, meId);
  const other = summary.type === "direct" ? otherMember(summary, meId) : null;
  const time = summary.lastMessageAt ?? summary.updatedAt;
  const last = lastMessageLine(summary);
  return (
    <li>
      <button
        type="button"
        className={`inbox-item${active ? " is-active" : ""}${unread > 0 ? " has-unread" : ""}`}
        data-conversation-id={summary.id}
        aria-current={active ? "true" : undefined}
        onClick={() => select(summary.id)}
      >
        <SocialAvatar url={other?.avatarUrl} name={title} text={avatarText(summary.type, title)} status={status} />
        <span className="inbox-item-text">
          <span className="inbox-item-top">
            <strong className="inbox-item-title">{title}</strong>
            <time className="inbox-item-time" dateTime={time}>
              {formatDateTime(locale, time, SHORT_DATE_TIME)}
            </time>
          </span>
          <span className="inbox-item-meta">
            <span>{t(summary.type === "group" ? "social.inbox.groupLabel" : "social.inbox.directLabel")}</span>
            {inVoice > 0 && <span className="chip is-voice">{t("social.inbox.inVoiceCount", { count: inVoice })}</span>}
            {unread > 0 && (
              <span className="inbox-unread-badge" aria-label={String(unread)}>
                {unread}
              </span>
            )}
          </span>
          <span className="inbox-item-last">{last ?? t("social.inbox.noMessages")}</span>
        </span>
      </button>
      <button type="button" className="inbox-item-hide" aria-label={t("social.inbox.hide")} title={t("social.inbox.hide")} onClick={onHide}>
        ×
      </button>
    </li>
  );
}

/** The side column of the friends workspace: every direct and group conversation, newest first. */
export function ConversationInbox() {
  const t = useT();
  const locale = useLocale();
  const meId = useAuthStore((s) => s.user?.id ?? null);
  const summaries = useConversationStore((s) => s.summaries);
  const selectedId = useWorkspaceStore((s) => s.selectedConversationId);
  const contact = useWorkspaceStore((s) => s.selectedDirectContact);
  const notifications = useNotificationStore((s) => s.notifications);
  const voiceLists = useVoiceStore((s) => s.conversationParticipants);
  const openDialog = useSocialDialogs((s) => s.open);
  const [query, setQuery] = useState("");
  const [filter, setFilter] = useState<InboxFilter>("all");
  const hiddenAt = useHiddenConversations((s) => s.hiddenAt);
  const sorted = useMemo(() => sortConversations(Object.values(summaries)).filter((c) => shownInInbox(c, hiddenAt)), [summaries, hiddenAt]);
  const shown = useMemo(() => filterInbox(sorted, filter, query, meId, (s) => lowerForSearch(locale, s)), [sorted, filter, query, meId, locale]);
  const unread = useMemo(() => unreadByConversation(notifications), [notifications]);
  const activeVoice = sorted.filter((c) => (voiceLists[c.id]?.length ?? 0) > 0).length;
  const pendingContact = contact && !contact.directConversationId ? contact : null;
  // Hiding the open conversation moves the selection on to the next one shown.
  const hide = (summary: ConversationSummary) => {
    const rest = shown.filter((c) => c.id !== summary.id);
    useHiddenConversations.getState().hide(summary);
    if (summary.id === selectedId) useWorkspaceStore.getState().selectConversation(rest[0]?.id ?? null);
  };

  return (
    <aside className="channel-panel conversation-inbox-sidebar">
      <header className="inbox-header">
        <p className="kicker">{t("social.inbox.kicker")}</p>
        <div className="inbox-title-row">
          <h2>{t("social.inbox.title")}</h2>
          <button
            type="button"
            className="icon-button inbox-new-group"
            aria-label={t("social.actions.createGroup")}
            title={t("social.actions.createGroup")}
            onClick={() => openDialog({ kind: "newGroup" })}
          >
            +
          </button>
        </div>
        <p className="inbox-subtitle">
          {sorted.length > 0 ? t("social.inbox.subtitle", { count: sorted.length, activeCount: activeVoice }) : t("social.inbox.emptySubtitle")}
        </p>
        <input
          type="search"
          className="inbox-search"
          value={query}
          placeholder={t("social.inbox.searchPlaceholder")}
          aria-label={t("social.inbox.searchAria")}
          onChange={(e) => setQuery(e.target.value)}
        />
        <div className="inbox-filters" role="group">
          {FILTERS.map((f) => (
            <button key={f} type="button" className={`inbox-filter${filter === f ? " is-active" : ""}`} aria-pressed={filter === f} onClick={() => setFilter(f)}>
              {t(`social.inbox.filter.${f}`)}
            </button>
          ))}
        </div>
      </header>
      <ul className="inbox-list">
        {pendingContact && (
          <li>
            <div className="inbox-item is-active is-contact" aria-current="true">
              <SocialAvatar url={pendingContact.avatarUrl} name={pendingContact.displayName} status={pendingContact.status} />
              <span className="inbox-item-text">
                <strong className="inbox-item-title">{pendingContact.displayName}</strong>
                <span className="inbox-item-meta">{t("social.inbox.newDirectMessage")}</span>
                <span className="inbox-item-last">{pendingContact.sharedServersLabel ?? ""}</span>
              </span>
            </div>
          </li>
        )}
        {shown.map((c) => (
          <InboxItem key={c.id} summary={c} active={c.id === selectedId} unread={unread[c.id] ?? 0} inVoice={voiceLists[c.id]?.length ?? 0} onHide={() => hide(c)} />
        ))}
      </ul>
      {shown.length === 0 && !pendingContact && (
        <div className="inbox-empty">
          <strong>{t(sorted.length > 0 ? "social.inbox.noResultsTitle" : "social.inbox.noConversationsTitle")}</strong>
          <p>{t(sorted.length > 0 ? "social.inbox.noResultsBody" : "social.inbox.noConversationsBody")}</p>
        </div>
      )}
      <SocialDialogs />
    </aside>
  );
}
