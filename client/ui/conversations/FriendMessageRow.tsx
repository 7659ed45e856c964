import { memo } from "react";
import type { Message } from "../../core/records/types";
import { SocialAvatar } from "../friends/Person";
import { formatDateTime, useLocale, useT } from "../i18n";
import { ImageEmbed, isImageEmbed, LinkPreviewCard } from "../timeline/content/LinkPreview";
import { MessageText } from "../timeline/content/MessageText";
import { ReactionTray } from "../timeline/content/ReactionTray";
import { Icon } from "../timeline/rows/icons";
import { useTimelineUi } from "../timeline/view/timelineUi";
import { SHORT_DATE_TIME } from "./ConversationInbox";
import { inviteCodeOf, oneLine } from "./inbox";
import { InviteCard } from "./InviteCard";

function ReplyLine({ reply }: { reply: NonNullable<Message["replyTo"]> }) {
  const t = useT();
  // The card's own text is a code, so an answered invite is named rather than quoted.
  const text = reply.isDeleted ? t("chat.deletedMessage") : inviteCodeOf(reply.content) !== null ? "Sunucu daveti" : oneLine(reply.content, 72, 72);
  return (
    <div className="message-reply-preview">
      <span className="message-reply-line" aria-hidden="true" />
      <strong>{reply.authorDisplayName}</strong>
      <span className={reply.isDeleted ? "is-deleted" : undefined}>{text}</span>
    </div>
  );
}

/** One conversation message: avatar, author and time, then the bubble with its invite card or text, preview and reactions. */
export const FriendMessageRow = memo(function FriendMessageRow({ message, own }: { message: Message; own: boolean }) {
  const t = useT();
  const locale = useLocale();
  const ui = useTimelineUi.getState();
  const invite = message.isDeleted ? null : inviteCodeOf(message.content);
  const preview = message.linkPreview;
  return (
    <article className={`friend-message-row${own ? " is-self" : ""}`} data-message-id={message.id}>
      <SocialAvatar url={message.authorAvatarUrl} name={message.authorDisplayName} size="sm" />
      <div className="friend-message-main">
        <header className="friend-message-header">
          <span className="message-author">{message.authorDisplayName}</span>
          <time className="message-time" dateTime={message.createdAt}>
            {formatDateTime(locale, message.createdAt, SHORT_DATE_TIME)}
          </time>
          {message.editedAt && <span className="friend-message-edited">{t("chat.edited")}</span>}
          {!message.isDeleted && (
            <span className="friend-message-actions">
              <button
                type="button"
                className="message-action"
                aria-label={t("chat.action.react")}
                title={t("chat.action.react")}
                onClick={(e) => ui.openPicker(message.id, e.currentTarget.getBoundingClientRect())}
              >
                <Icon name="react" />
              </button>
              {!own && (
                <button type="button" className="message-action" aria-label={t("chat.action.report")} title={t("chat.action.report")} onClick={() => ui.openDialog({ kind: "report", message })}>
                  <Icon name="report" />
                </button>
              )}
            </span>
          )}
        </header>
        <div className="friend-message-bubble">
          {message.replyTo && <ReplyLine reply={message.replyTo} />}
          {message.isDeleted ? (
            <p className="message-content is-deleted">{t("chat.deletedMessage")}</p>
          ) : invite !== null ? (
            <InviteCard code={invite} />
          ) : (
            <>
              {message.content.trim() !== "" && (
                <div className="message-content">
                  <MessageText content={message.content} serverId={null} />
                </div>
              )}
              {preview && (isImageEmbed(preview) ? <ImageEmbed preview={preview} /> : <LinkPreviewCard preview={preview} />)}
            </>
          )}
        </div>
        {!message.isDeleted && <ReactionTray message={message} />}
      </div>
    </article>
  );
});
