import type { PreviewState } from "../../core/api/linkPreviewResolver";
import type { Message, Role, ServerMember, SlashCommand } from "../../core/records/types";
import { useRealtimeStore, type TypingEntry } from "../../core/realtime/realtimeStore";
import { useT } from "../i18n";
import { commandSyntax } from "./commands";
import type { ComposerAttachment } from "./composerStore";
import { replyPreview } from "./replyPreview";
import { LinkPreviewCard } from "../timeline/content/LinkPreview";
import { formatFileSize } from "../timeline/model/rows";

/** Closing a bar with the mouse leaves the caret in the message being written. */
const keepEditorFocus = (e: React.MouseEvent) => e.preventDefault();

export function ReplyBar({ target, members, roles, onClear }: { target: Message; members: readonly ServerMember[]; roles: readonly Role[]; onClear(): void }) {
  const t = useT();
  return (
    <div className="composer-reply-bar">
      <span className="composer-reply-kicker">{t("chat.replying")}</span>
      <strong className="composer-reply-author">{target.authorDisplayName}</strong>
      <span className="composer-reply-preview">{replyPreview(target, members, roles, t)}</span>
      <button type="button" className="icon-button composer-bar-close" aria-label={t("chat.clearReply")} title={t("chat.clearReply")} onMouseDown={keepEditorFocus} onClick={onClear}>
        ×
      </button>
    </div>
  );
}

function statusText(item: ComposerAttachment, t: ReturnType<typeof useT>): string | null {
  switch (item.upload.state) {
    case "uploading":
      return t("chat.attachment.uploading");
    case "uploaded":
      return t("chat.attachment.ready");
    case "error":
      return item.upload.message;
    default:
      return null;
  }
}

/** A bar of the share sent; a running stripe while the transport cannot say (the desktop host posts in one piece). */
function UploadBar({ progress }: { progress: number | undefined }) {
  const known = progress !== undefined && progress > 0;
  return (
    <span
      className={`composer-attachment-progress${known ? " is-determinate" : ""}`}
      style={known ? { width: `${Math.round(progress * 100)}%` } : undefined}
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={known ? Math.round(progress * 100) : undefined}
    />
  );
}

export function AttachmentTray({ items, disabled, onRemove }: { items: readonly ComposerAttachment[]; disabled: boolean; onRemove(id: string): void }) {
  const t = useT();
  if (items.length === 0) return null;
  return (
    <ul className="composer-attachments" aria-label={t("chat.attachments")}>
      {items.map((item) => {
        const status = statusText(item, t);
        return (
          <li key={item.id} className={`composer-attachment is-${item.upload.state}`} data-file-name={item.upload.file.name}>
            <span className="composer-attachment-thumb" aria-hidden="true">
              {item.previewUrl ? <img src={item.previewUrl} alt="" draggable={false} /> : <span>📄</span>}
            </span>
            <span className="composer-attachment-text">
              <span className="composer-attachment-name">{item.upload.file.name}</span>
              <span className="composer-attachment-meta">
                {formatFileSize(item.upload.file.size)}
                {status && <span className="composer-attachment-status">{` - ${status}`}</span>}
              </span>
            </span>
            {item.upload.state === "uploading" && <UploadBar progress={item.upload.progress} />}
            <button
              type="button"
              className="icon-button composer-attachment-remove"
              aria-label={t("chat.removeAttachment")}
              title={t("chat.removeAttachment")}
              disabled={disabled}
              onClick={() => onRemove(item.id)}
            >
              ×
            </button>
          </li>
        );
      })}
    </ul>
  );
}

/** The preview of the first link while writing: the timeline's card, loading until resolved, with its dismiss button. */
export function ComposerLinkPreview({ state, onDismiss }: { state: PreviewState; onDismiss(): void }) {
  if (!state || state.suppressed || (!state.resolving && !state.preview)) return null;
  return (
    <div className="composer-link-preview">
      <LinkPreviewCard preview={state.preview} loading={state.resolving} onDismiss={onDismiss} />
    </div>
  );
}

export function CommandBar({ command }: { command: SlashCommand }) {
  return (
    <div className="composer-command-bar">
      <strong>{command.botDisplayName}</strong>
      <code>{commandSyntax(command)}</code>
      <span>{command.description}</span>
    </div>
  );
}

const NO_TYPING: readonly TypingEntry[] = [];

/** Who else is typing here, or an empty line of the same height. */
export function TypingLine({ channelId, meId }: { channelId: string; meId: string | null }) {
  const t = useT();
  const entries = useRealtimeStore((s) => s.typing[channelId] ?? NO_TYPING).filter((e) => e.userId !== meId);
  const name = (e: TypingEntry) => e.displayName || e.username;
  const text =
    entries.length === 0
      ? ""
      : entries.length === 1
        ? t("typing.one", { name: name(entries[0]!) })
        : entries.length === 2
          ? t("typing.two", { first: name(entries[0]!), second: name(entries[1]!) })
          : t("typing.many", { count: entries.length });
  return (
    <div className="composer-typing-line" aria-live="polite">
      {text && (
        <>
          <span className="composer-typing-dots" aria-hidden="true">
            <span />
            <span />
            <span />
          </span>
          <span>{text}</span>
        </>
      )}
    </div>
  );
}
