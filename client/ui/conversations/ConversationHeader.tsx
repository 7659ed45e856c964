import type { ConversationSummary } from "../../core/records/types";
import type { LiveParticipant } from "../../core/voiceLink/voiceStore";
import { useFriendsStore } from "../../core/friends/friendsStore";
import { SocialAvatar } from "../friends/Person";
import { useSocialDialogs } from "../friends/socialDialogs";
import { formatDateTime, useLocale, useT } from "../i18n";
import { headerSubtitle, mayAddPeople, mayRename, type ConversationFacts } from "./conversationFacts";
import { joinCall, leaveCall, ringConversation } from "./conversationOps";
import { SHORT_DATE_TIME } from "./ConversationInbox";
import { avatarText } from "./inbox";

interface Props {
  facts: ConversationFacts;
  summary: ConversationSummary | null;
  avatarUrl: string | null;
  meId: string | null;
  voice: { inCall: boolean; connecting: boolean; participants: readonly LiveParticipant[] };
}

/** The conversation's toolbar: who it is with, its chips, the call buttons and the group actions. */
export function ConversationHeader({ facts, summary, avatarUrl, meId, voice }: Props) {
  const t = useT();
  const locale = useLocale();
  const friends = useFriendsStore((s) => s.friends);
  const openDialog = useSocialDialogs((s) => s.open);
  const group = facts.kind === "group";
  const last = summary?.lastMessageAt ?? null;
  return (
    <header className="friends-chat-toolbar">
      <SocialAvatar url={group ? null : avatarUrl} name={facts.title} text={avatarText(facts.kind, facts.title)} size="lg" />
      <div className="friends-chat-heading">
        <p className="kicker">{t(group ? "social.conversationCenter.groupConversation" : "social.conversationCenter.directMessage")}</p>
        <h1>{facts.title}</h1>
        <p className="friends-chat-subtitle">{headerSubtitle(facts, t)}</p>
        <div className="friends-chat-chips">
          <span className="chip">{t(group ? "social.conversationCenter.groupTypeChip" : "social.conversationCenter.directTypeChip")}</span>
          {voice.participants.length > 0 && <span className="chip is-voice">{t("social.inbox.inVoiceCount", { count: voice.participants.length })}</span>}
          {last && <span className="chip is-muted">{t("social.friendsCenter.lastMessageAt", { value: formatDateTime(locale, last, SHORT_DATE_TIME) })}</span>}
        </div>
      </div>
      {summary && (
        <div className="friends-chat-actions">
          <button type="button" className="button is-primary is-small" disabled={voice.connecting} onClick={() => void ringConversation(summary, voice.inCall)}>
            {voice.connecting ? t("connection.connecting") : t(group ? "social.actions.startGroupCall" : "social.actions.call")}
          </button>
          {voice.inCall ? (
            <button type="button" className="button is-ghost is-small" onClick={() => void leaveCall()}>
              {t("social.actions.leave")}
            </button>
          ) : (
            <button type="button" className="button is-ghost is-small" disabled={voice.connecting} onClick={() => void joinCall(summary.id)}>
              {t("social.actions.join")}
            </button>
          )}
          {mayAddPeople(summary, meId, friends) && (
            <button type="button" className="button is-secondary is-small" onClick={() => openDialog({ kind: "addPeople", conversationId: summary.id })}>
              {t("social.actions.addPeople")}
            </button>
          )}
          {mayRename(summary, meId) && (
            <button type="button" className="button is-secondary is-small" onClick={() => openDialog({ kind: "rename", conversationId: summary.id })}>
              {t("social.actions.renameGroup")}
            </button>
          )}
        </div>
      )}
    </header>
  );
}
