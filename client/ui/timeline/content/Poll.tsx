import { useState } from "react";
import { describeApiError } from "../../../core/api/describeApiError";
import { messageApi } from "../../../core/api/messageApi";
import { useChannelMessageStore } from "../../../core/messages/channelMessageStore";
import { pollAcceptsVotes } from "../../../core/records/rules";
import type { Message, Poll } from "../../../core/records/types";
import { toast } from "../../../core/toast/toastStore";
import { formatDateTime, formatNumber, useLocale, useT } from "../../i18n";
import { leadingOptions, pollShare } from "../model/rows";

export function MessagePoll({ channelId, message, poll }: { channelId: string; message: Message; poll: Poll }) {
  const t = useT();
  const locale = useLocale();
  const [voting, setVoting] = useState(false);
  const open = pollAcceptsVotes(poll);
  const total = poll.options.reduce((sum, o) => sum + o.voteCount, 0);
  const leaders = open ? new Set<string>() : leadingOptions(poll.options);
  const vote = async (optionId: string) => {
    if (!open || voting) return;
    setVoting(true);
    try {
      const updated = await messageApi.castPollVote(channelId, message.id, optionId);
      // The hub brings everyone's counts; our own answer shows the vote at once.
      if (updated && typeof updated === "object" && "id" in updated) {
        useChannelMessageStore.getState().updateMessage({ ...updated, channelId: updated.channelId ?? channelId });
      }
    } catch (error) {
      toast.error(describeApiError(error, "chat.poll.voteFailed"));
    } finally {
      setVoting(false);
    }
  };
  const meta = [
    poll.multipleChoice ? t("chat.poll.multipleChoice") : t("chat.poll.singleChoice"),
    open ? (poll.closesAt ? t("chat.poll.closesAt", { date: formatDateTime(locale, poll.closesAt) }) : null) : t("chat.poll.closed"),
  ].filter(Boolean);
  return (
    <div className={`message-poll${open ? "" : " is-closed"}`}>
      <strong className="message-poll-question">{poll.question}</strong>
      <span className="message-poll-meta">{meta.join(" · ")}</span>
      <div className="message-poll-options">
        {poll.options.map((o) => {
          const share = pollShare(o.voteCount, total);
          return (
            <button
              key={o.id}
              type="button"
              className={`message-poll-option${o.votedByCurrentUser ? " is-voted" : ""}${leaders.has(o.id) ? " is-leading" : ""}`}
              disabled={!open || voting}
              aria-pressed={o.votedByCurrentUser}
              onClick={() => void vote(o.id)}
            >
              <span className="message-poll-fill" style={{ width: `${share}%` }} aria-hidden="true" />
              <span className="message-poll-label">
                {o.votedByCurrentUser && <span className="message-poll-check" aria-hidden="true">✓</span>}
                {o.label}
              </span>
              <span className="message-poll-count">{`${formatNumber(locale, o.voteCount)} · ${share}%`}</span>
            </button>
          );
        })}
      </div>
      <span className="message-poll-footer">{t("chat.poll.totalVoters", { count: poll.totalVoters })}</span>
    </div>
  );
}
