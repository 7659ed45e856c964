import { memo, useEffect, useRef, type RefObject } from "react";
import { isPreviewOnly } from "../../../core/records/rules";
import type { Message } from "../../../core/records/types";
import { formatTime, useLocale, useT } from "../../i18n";
import { Attachments } from "../content/Attachments";
import { ImageEmbed, isImageEmbed, LinkPreviewCard } from "../content/LinkPreview";
import { MessageText, useMentionNames } from "../content/MessageText";
import { MessagePoll } from "../content/Poll";
import { ReactionTray } from "../content/ReactionTray";
import { quoteLine } from "../model/summary";
import type { TimelineRow } from "../model/rows";
import { useTimelineScope, useTimelineUi } from "../view/timelineUi";
import { InlineEdit } from "./InlineEdit";
import { MessageActions } from "./MessageActions";
import { authorHandlers, mentionOpener } from "../../members/authorHandlers";

function Avatar({ message }: { message: Message }) {
  if (message.authorAvatarUrl) return <img className="message-avatar" src={message.authorAvatarUrl} alt="" draggable={false} />;
  const initial = (message.authorDisplayName.trim()[0] ?? "?").toLocaleUpperCase();
  return (
    <span className="message-avatar is-initial" aria-hidden="true">
      {initial}
    </span>
  );
}

function ReplyPreview({ message, serverId }: { message: Message; serverId: string }) {
  const t = useT();
  const names = useMentionNames(serverId);
  const reply = message.replyTo!;
  return (
    <div className="message-reply-preview">
      <span className="message-reply-line" aria-hidden="true" />
      <strong>{reply.authorDisplayName}</strong>
      <span className={reply.isDeleted ? "is-deleted" : undefined}>{reply.isDeleted ? t("chat.deletedMessage") : quoteLine(reply.content, names)}</span>
    </div>
  );
}

/** When an inline edit ends and its field took the focus with it, focus comes back to the row. */
function useFocusBackAfterEdit(row: RefObject<HTMLElement | null>, editing: boolean) {
  const wasEditing = useRef(editing);
  useEffect(() => {
    const ended = wasEditing.current && !editing;
    wasEditing.current = editing;
    const at = document.activeElement;
    if (ended && row.current && (at === null || at === document.body)) row.current.focus({ preventScroll: true });
  }, [row, editing]);
}

interface Props {
  row: TimelineRow;
  highlighted: boolean;
  editing: boolean;
}

/** One message: side column (avatar or compact time) and the bubble. */
export const MessageRow = memo(function MessageRow({ row, highlighted, editing }: Props) {
  const t = useT();
  const locale = useLocale();
  const scope = useTimelineScope();
  const openDialog = useTimelineUi((s) => s.openDialog);
  const { message, hasHeader, unread } = row;
  const rowRef = useRef<HTMLElement>(null);
  useFocusBackAfterEdit(rowRef, editing);
  const own = scope.meId !== null && message.authorId === scope.meId;
  const time = formatTime(locale, message.createdAt);
  const author = authorHandlers(scope.serverId, message.authorId);
  const showText = message.content.trim() !== "" && !isPreviewOnly(message);
  const preview = message.linkPreview;
  const showTray = !message.isDeleted && (scope.canReact || message.reactions.some((r) => r.count > 0));
  const classes = [
    "message-row",
    own && "is-own",
    hasHeader ? "has-header" : "is-continuation",
    highlighted && "is-highlighted",
    unread && "is-unread-recent",
    editing && "is-editing",
  ].filter(Boolean);
  return (
    <article ref={rowRef} className={classes.join(" ")} data-message-id={message.id} tabIndex={-1}>
      {!editing && <MessageActions message={message} />}
      <div className="message-side">
        {hasHeader ? (
          <button type="button" className="message-author-button" tabIndex={-1} aria-label={message.authorDisplayName} {...author}>
            <Avatar message={message} />
          </button>
        ) : (
          <time className="message-time-compact">{time}</time>
        )}
      </div>
      <div className="message-main">
        {hasHeader && (
          <header className="message-header">
            <button type="button" className="message-author" {...author}>
              {message.authorDisplayName}
            </button>
            <time className="message-time" dateTime={message.createdAt}>
              {time}
            </time>
          </header>
        )}
        {message.pinnedAt && <span className="message-pinned-badge">{t("chat.pinnedBadge")}</span>}
        {message.replyTo && <ReplyPreview message={message} serverId={scope.serverId} />}
        {message.forwardedFrom && (
          <p className="message-forward-banner">
            {t("chat.forward.banner", { channel: message.forwardedFrom.channelName, author: message.forwardedFrom.authorDisplayName })}
          </p>
        )}
        {editing ? (
          <InlineEdit message={message} />
        ) : (
          showText && (
            <div className="message-content">
              <MessageText content={message.content} serverId={scope.serverId} onMentionClick={mentionOpener(scope.serverId)} />
              {message.editedAt && (
                <button type="button" className="message-edited" onClick={() => openDialog({ kind: "history", message })}>
                  {t("chat.edited")}
                </button>
              )}
            </div>
          )
        )}
        {message.poll && <MessagePoll channelId={scope.channelId} message={message} poll={message.poll} />}
        {preview && (isImageEmbed(preview) ? <ImageEmbed preview={preview} /> : <LinkPreviewCard preview={preview} />)}
        {message.attachments.length > 0 && <Attachments channelId={scope.channelId} messageId={message.id} attachments={message.attachments} />}
        {showTray && <ReactionTray message={message} />}
      </div>
    </article>
  );
});

export function UnreadDivider() {
  const t = useT();
  return (
    <div className="message-unread-divider" role="separator">
      <span>{t("chat.unreadDivider")}</span>
    </div>
  );
}
