import { useEffect, useMemo } from "react";
import { openConversation } from "../../core/conversations/conversationActions";
import { useConversationStore } from "../../core/conversations/conversationStore";
import { notificationApi } from "../../core/api/notificationApi";
import { useNotificationStore } from "../../core/notifications/notificationStore";
import { leaveConversation, sendConversationTyping } from "../../core/realtime/hub";
import type { ConversationSummary } from "../../core/records/types";
import { useAuthStore } from "../../core/session/authStore";
import { useVoiceStore, type LiveParticipant } from "../../core/voiceLink/voiceStore";
import { useWorkspaceStore, type DirectContact } from "../../core/workspace/workspaceStore";
import { Composer, type ConversationSeat } from "../composer/Composer";
import { useT } from "../i18n";
import { ReactionPicker } from "../timeline/content/ReactionPicker";
import { TimelineDialogs } from "../timeline/dialogs/TimelineDialogs";
import { TimelineScopeContext, useTimelineUi, type TimelineScope } from "../timeline/view/timelineUi";
import { composerPlaceholder, factsOf, type ConversationFacts } from "./conversationFacts";
import { ConversationHeader } from "./ConversationHeader";
import { ConversationMessages } from "./ConversationMessages";
import { sendToConversation } from "./conversationOps";
import { otherMember } from "./inbox";

const NO_PARTICIPANTS: readonly LiveParticipant[] = [];

function EmptyConversation() {
  const t = useT();
  return (
    <section className="center-panel friends-chat-empty">
      <p className="kicker">{t("social.conversationCenter.kicker")}</p>
      <h1>{t("social.conversationCenter.title")}</h1>
      <p>{t("social.conversationCenter.subtitle")}</p>
      <div className="focus-card">
        <p className="kicker">{t("social.conversationCenter.emptyKicker")}</p>
        <h2>{t("social.conversationCenter.emptyTitle")}</h2>
        <p>{t("social.conversationCenter.emptyBody")}</p>
      </div>
    </section>
  );
}

function SummaryBlock({ facts, summary, contact, participants }: { facts: ConversationFacts; summary: ConversationSummary | null; contact: DirectContact | null; participants: readonly LiveParticipant[] }) {
  const t = useT();
  return (
    <section className="friends-chat-summary">
      <p>{t(`social.conversationCenter.summary.${facts.kind}`)}</p>
      <p className="friends-chat-safety">
        <strong>{t("social.conversationCenter.safeChatLabel")}</strong> {t("social.conversationCenter.safeChatBody")}
      </p>
      <div className="friends-chat-pills">
        {summary
          ? summary.members.map((m) => (
              <span key={m.userId} className="chip is-member">
                {m.displayName || m.username}
                {m.isOwner ? t("social.conversationCenter.ownerSuffix") : ""}
              </span>
            ))
          : contact && <span className="chip is-member">{contact.sharedServersLabel ?? ""}</span>}
      </div>
      <div className="friends-chat-pills is-voice">
        {participants.length === 0 ? (
          <span className="friends-chat-voice-none">{t("social.conversationCenter.noActiveVoice")}</span>
        ) : (
          participants.map((p) => (
            <span key={p.userId} className="chip is-voice">
              {p.displayName}
              {p.isMuted ? t("social.conversationCenter.mutedSuffix") : ""}
            </span>
          ))
        )}
      </div>
    </section>
  );
}

/** Joins the conversation's hub group and loads it while shown; its notifications count as read while it is open. */
function useOpenConversation(conversationId: string | null): void {
  useEffect(() => {
    if (!conversationId) return;
    void openConversation(conversationId);
    return () => {
      void leaveConversation(conversationId).catch(() => undefined);
      if (useConversationStore.getState().activeConversationId === conversationId) useConversationStore.getState().setActiveConversation(null);
      useTimelineUi.getState().reset();
    };
  }, [conversationId]);
  const unread = useNotificationStore((s) => (conversationId ? s.notifications.some((n) => !n.isRead && n.conversationId === conversationId) : false));
  useEffect(() => {
    if (!conversationId || !unread) return;
    useNotificationStore.getState().markConversationNotificationsAsRead(conversationId);
    void notificationApi.markConversationAsRead(conversationId).catch(() => undefined);
  }, [conversationId, unread]);
}

/** The centre of the friends workspace: the open direct or group conversation, or a contact's first message. */
export function ConversationView() {
  const t = useT();
  const meId = useAuthStore((s) => s.user?.id ?? null);
  const selectedId = useWorkspaceStore((s) => s.selectedConversationId);
  const contact = useWorkspaceStore((s) => s.selectedDirectContact);
  const conversationId = selectedId ?? contact?.directConversationId ?? null;
  // A line with the chosen contact that appears meanwhile (their first message, or ours from elsewhere) takes over.
  const appeared = useConversationStore((s) =>
    contact && conversationId === null
      ? (Object.values(s.summaries).find((c) => c.type === "direct" && c.members.some((m) => m.userId === contact.userId))?.id ?? null)
      : null,
  );
  useEffect(() => {
    if (appeared) useWorkspaceStore.getState().selectConversation(appeared);
  }, [appeared]);
  const summary = useConversationStore((s) => (conversationId ? (s.summaries[conversationId] ?? null) : null));
  const inCall = useVoiceStore((s) => conversationId !== null && s.activeScope === "conversation" && s.activeConversationId === conversationId);
  const connecting = useVoiceStore((s) => s.connecting);
  const participants = useVoiceStore((s) => (inCall ? s.participants : conversationId ? (s.conversationParticipants[conversationId] ?? NO_PARTICIPANTS) : NO_PARTICIPANTS));
  useOpenConversation(conversationId);

  const facts = factsOf(summary, conversationId ? null : contact, meId);
  const other = summary?.type === "direct" ? otherMember(summary, meId) : null;
  const avatarUrl = contact?.avatarUrl ?? other?.avatarUrl ?? null;
  const scope = useMemo<TimelineScope | null>(
    () =>
      conversationId
        ? { target: { kind: "conversation", id: conversationId }, serverId: "", channelId: conversationId, meId, canManageMessages: false, canReact: true, canManageReactions: false }
        : null,
    [conversationId, meId],
  );
  const placeholder = facts ? composerPlaceholder(facts, t) : "";
  const seat = useMemo<ConversationSeat>(
    () => ({
      key: conversationId ?? `contact:${contact?.userId ?? ""}`,
      placeholder,
      typing: () => conversationId && void sendConversationTyping(conversationId),
      send: (content, preview) => sendToConversation({ conversationId, contact }, content, preview),
    }),
    [conversationId, contact, placeholder],
  );

  if (!facts) return <EmptyConversation />;
  const body = (
    <section className="center-panel friends-chat-panel" data-conversation-id={conversationId ?? undefined}>
      <ConversationHeader facts={facts} summary={summary} avatarUrl={avatarUrl} meId={meId} voice={{ inCall, connecting, participants }} />
      <SummaryBlock facts={facts} summary={summary} contact={contact} participants={participants} />
      <ConversationMessages conversationId={conversationId} facts={facts} avatarUrl={avatarUrl} meId={meId} />
      <Composer conversation={seat} />
      {scope && (
        <>
          <ReactionPicker />
          <TimelineDialogs />
        </>
      )}
    </section>
  );
  return scope ? <TimelineScopeContext.Provider value={scope}>{body}</TimelineScopeContext.Provider> : body;
}
