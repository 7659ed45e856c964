import { useEffect, useRef, useState, type ReactNode } from "react";
import { MAX_ATTACHMENTS } from "../../core/api/attachments";
import { LinkPreviewResolver, type PreviewState } from "../../core/api/linkPreviewResolver";
import { useChannelMessageStore } from "../../core/messages/channelMessageStore";
import type { Channel, LinkPreview, Role, ServerMember, SlashCommand } from "../../core/records/types";
import { sendTyping } from "../../core/realtime/hub";
import { useAuthStore } from "../../core/session/authStore";
import { useServerStore } from "../../core/servers/serverStore";
import { toast } from "../../core/toast/toastStore";
import { formatDateTime, t as translate, useLocale, useT } from "../i18n";
import { VoiceMessageButton } from "../voice/VoiceMessageButton";
import { resolveCommand } from "./commands";
import { AttachmentTray, CommandBar, ComposerLinkPreview, ReplyBar, TypingLine } from "./ComposerParts";
import { useChannelAttachments, useChannelDraft, useComposerStore, useReplyTarget } from "./composerStore";
import { decodeMentions, EMPTY_VALUE, insertText, type EditorValue } from "./mentions";
import { MentionEditor, type MentionEditorHandle } from "./MentionEditor";
import { secondsLeft, sendBlock, slowmodeBinds, TypingThrottle } from "./pacing";
import { PollDialog } from "./PollDialog";
import { AddMenu, EmojiPicker } from "./Popovers";
import { checkSend, performSend } from "./send";
import "./composer.css";

const NO_MEMBERS: readonly ServerMember[] = [];
const NO_ROLES: readonly Role[] = [];
const NO_COMMANDS: readonly SlashCommand[] = [];
const NO_CHANNELS: readonly Channel[] = [];

type Popover = "add" | "emoji" | null;

/** Seconds left of the channel's slowmode wait, ticking once a second while there is one. */
function useSlowmodeLeft(channelId: string): number {
  const until = useComposerStore((s) => s.slowmodeUntil[channelId] ?? 0);
  const [, tick] = useState(0);
  const left = secondsLeft(until);
  useEffect(() => {
    if (left === 0) return;
    const timer = setInterval(() => tick((n) => n + 1), 250);
    return () => clearInterval(timer);
  }, [until, left === 0]);
  return left;
}

/** Renders again when a running timeout ends, so the input opens without a reload. */
function useTimeoutEnd(until: string | null): void {
  const [, rerender] = useState(0);
  useEffect(() => {
    const end = until ? Date.parse(until) : NaN;
    if (!Number.isFinite(end)) return;
    const timer = setTimeout(() => rerender((n) => n + 1), Math.min(Math.max(0, end - Date.now()) + 50, 2_147_483_647));
    return () => clearTimeout(timer);
  }, [until]);
}

/** The link preview of the text being written, owned by one mounted composer per channel. */
function useLinkPreview(channelId: string, text: string) {
  const [state, setState] = useState<PreviewState>(null);
  const resolver = useRef<LinkPreviewResolver | null>(null);
  useEffect(() => {
    const r = new LinkPreviewResolver(setState);
    resolver.current = r;
    return () => {
      r.close();
      setState(null);
    };
  }, [channelId]);
  // A command text is no message: nothing of it is previewed.
  const previewed = text.trimStart().startsWith("/") ? "" : text;
  useEffect(() => resolver.current?.setText(previewed), [previewed, channelId]);
  return { state, resolver };
}

/** A side button that opens one of the composer's popovers; pressing it leaves the editor's caret where it is. */
function PopoverToggle(props: { label: string; open: boolean; disabled: boolean; onToggle(): void; children: ReactNode }) {
  return (
    <button
      type="button"
      className={`composer-icon-button${props.open ? " is-active" : ""}`}
      aria-label={props.label}
      title={props.label}
      aria-haspopup="menu"
      aria-expanded={props.open}
      disabled={props.disabled}
      onMouseDown={(e) => e.preventDefault()}
      onClick={props.onToggle}
    >
      {props.children}
    </button>
  );
}

/**
 * A conversation in place of a channel. The composer then offers text only
 * (no files, polls, commands or mentions), clears the input as the send
 * starts and leaves the sending itself to the conversation view.
 */
export interface ConversationSeat {
  /** Draft and typing key: the conversation id, or the contact's own key while no conversation exists. */
  key: string;
  placeholder: string;
  typing(): void;
  /** Sends the trimmed text; false when it failed, and the text is then put back into an input left empty. */
  send(content: string, preview: { linkPreview?: LinkPreview; suppressLinkPreview?: boolean }): Promise<boolean>;
}

type ComposerProps = { serverId: string; channelId: string; conversation?: undefined } | { serverId?: undefined; channelId?: undefined; conversation: ConversationSeat };

export function Composer(props: ComposerProps) {
  const conversation = props.conversation ?? null;
  const channelId = conversation ? conversation.key : props.channelId!;
  const serverId = props.serverId ?? "";
  const seat = useRef(conversation);
  seat.current = conversation;
  const t = useT();
  const locale = useLocale();
  const me = useAuthStore((s) => s.user?.id ?? null);
  const server = useServerStore((s) => s.servers.find((x) => x.id === serverId) ?? null);
  const channel = useServerStore((s) => (s.channels[serverId] ?? NO_CHANNELS).find((c) => c.id === channelId) ?? null);
  const members = useServerStore((s) => s.members[serverId] ?? NO_MEMBERS);
  const roles = useServerStore((s) => s.roles[serverId] ?? NO_ROLES);
  const commands = useServerStore((s) => s.commands[serverId] ?? NO_COMMANDS);
  const value = useChannelDraft(channelId);
  const attachments = useChannelAttachments(channelId);
  const replyTarget = useReplyTarget(channelId);
  const slowLeft = useSlowmodeLeft(channelId);
  const [busy, setBusy] = useState(0);
  // Sends read the count itself rather than the last render's copy of it.
  const inFlight = useRef(0);
  const [popover, setPopover] = useState<Popover>(null);
  const [pollOpen, setPollOpen] = useState(false);
  const [pickedCommandId, setPickedCommandId] = useState<string | null>(null);
  const editor = useRef<MentionEditorHandle>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const notifyTyping = () => (seat.current ? seat.current.typing() : void sendTyping(channelId));
  const typing = useRef(new TypingThrottle(notifyTyping));
  const { state: preview, resolver } = useLinkPreview(channelId, value.text);

  useEffect(() => {
    const throttle = new TypingThrottle(notifyTyping);
    typing.current = throttle;
    setPickedCommandId(null);
    setPopover(null);
    // Leaving a channel drops its reply target and the files picked for it; the text stays as a draft.
    return () => {
      useChannelMessageStore.getState().clearReplyTarget(channelId);
      useComposerStore.getState().clearAttachments(channelId);
    };
  }, [channelId]);

  // Choosing "Reply" in the timeline means the user is about to write.
  useEffect(() => {
    if (replyTarget) editor.current?.focus();
  }, [replyTarget?.id]);

  const store = useComposerStore.getState;
  const meMember = members.find((m) => m.userId === me);
  const block = sendBlock(meMember, server, Date.now());
  useTimeoutEnd(block === "timedOut" ? (meMember?.timedOutUntil ?? null) : null);
  const slowmode = channel !== null && slowmodeBinds(channel, server, me);
  const resolution = value.text.trimStart().startsWith("/") ? resolveCommand(value.text, commands, pickedCommandId) : null;
  const resolvedCommand = resolution?.kind === "resolved" ? resolution.command : null;

  const setValue = (next: EditorValue) => {
    store().setDraft(channelId, next);
    typing.current.changed(next.text);
    if (pickedCommandId) {
      const picked = commands.find((c) => c.id === pickedCommandId);
      const typed = /^\s*\/(\S*)/.exec(next.text)?.[1]?.toLowerCase();
      if (!picked || picked.name.toLowerCase() !== typed) setPickedCommandId(null);
    }
  };

  const sendToConversation = async (target: ConversationSeat) => {
    const text = value.text.trim();
    if (text === "" || inFlight.current > 0) return;
    const previewFields = resolver.current?.sendFields() ?? {};
    store().setDraft(target.key, EMPTY_VALUE);
    inFlight.current += 1;
    setBusy((n) => n + 1);
    try {
      const sent = await target.send(text, previewFields);
      // The first message to a contact may have created the conversation meanwhile: the text goes back where the input now is.
      const now = seat.current?.key ?? target.key;
      if (!sent && (store().drafts[now]?.text ?? "") === "") store().setDraft(now, { text, ranges: [] });
    } finally {
      inFlight.current -= 1;
      setBusy((n) => n - 1);
    }
    requestAnimationFrame(() => editor.current?.focus());
  };

  const send = async () => {
    if (conversation) return sendToConversation(conversation);
    // Slowmode is the service's to enforce: the send goes out and its refusal is shown.
    if (inFlight.current > 0 || block) return;
    const req = {
      channelId,
      value,
      attachments,
      replyTarget,
      commands,
      pickedCommandId,
      previewFields: resolver.current?.sendFields() ?? {},
    };
    const check = checkSend(req);
    if (!check.ok) {
      if (check.toast) toast.error(translate(check.toast));
      return;
    }
    inFlight.current += 1;
    setBusy((n) => n + 1);
    try {
      const outcome = await performSend(req, check.command);
      if (outcome.kind === "sent") {
        store().setDraft(channelId, { text: "", ranges: [] });
        store().setReplyTarget(channelId, null);
        store().clearAttachments(channelId);
        setPickedCommandId(null);
        if (slowmode && channel && !check.command) store().setSlowmodeUntil(channelId, Date.now() + channel.slowmodeSeconds * 1000);
      } else {
        store().setDraft(channelId, decodeMentions(outcome.restore, members, roles));
        if (outcome.slowmodeSeconds) store().setSlowmodeUntil(channelId, Date.now() + outcome.slowmodeSeconds * 1000);
      }
    } finally {
      inFlight.current -= 1;
      setBusy((n) => n - 1);
    }
    requestAnimationFrame(() => editor.current?.focus());
  };

  const addFiles = (files: File[]) => store().addFiles(channelId, files);
  const pickEmoji = (emoji: string) => {
    const caret = editor.current?.caret() ?? value.text.length;
    const next = insertText(value, caret, emoji);
    setValue(next.value);
    editor.current?.setCaret(next.caret);
    setPopover(null);
    editor.current?.focus();
  };

  const isBusy = busy > 0;
  const blockedText =
    block === "timedOut" && meMember?.timedOutUntil
      ? t("chat.composer.timedOut", { time: formatDateTime(locale, meMember.timedOutUntil) })
      : block === "textMuted"
        ? t("chat.composer.textMuted")
        : null;
  const canSend = !isBusy && !block && (value.text.trim() !== "" || attachments.length > 0);

  return (
    <div className={`composer${block ? " is-blocked" : ""}`} data-channel-id={channelId}>
      <TypingLine channelId={channelId} meId={me} />
      <div className="composer-shell">
        <div className="composer-side">
          <PopoverToggle label={t("chat.composer.menuOpen")} open={popover === "add"} disabled={isBusy || !!block || !!conversation} onToggle={() => setPopover(popover === "add" ? null : "add")}>
            +
          </PopoverToggle>
          {popover === "add" && (
            <AddMenu
              attachmentCount={attachments.length}
              onClose={() => setPopover(null)}
              onUpload={() => {
                setPopover(null);
                fileInput.current?.click();
              }}
              onPoll={() => {
                setPopover(null);
                setPollOpen(true);
              }}
            />
          )}
          <input
            ref={fileInput}
            type="file"
            multiple
            hidden
            className="composer-file-input"
            onChange={(e) => {
              addFiles([...(e.target.files ?? [])]);
              e.target.value = "";
            }}
          />
        </div>
        <div className="composer-main">
          <AttachmentTray items={attachments} disabled={isBusy} onRemove={(id) => store().removeAttachment(channelId, id)} />
          <ComposerLinkPreview state={preview} onDismiss={() => resolver.current?.dismiss()} />
          {replyTarget && <ReplyBar target={replyTarget} members={members} roles={roles} onClear={() => store().setReplyTarget(channelId, null)} />}
          {resolvedCommand && <CommandBar command={resolvedCommand} />}
          {slowLeft > 0 && (
            <p className="composer-notice is-slowmode" role="status">
              {t("errors.api.messages.slowmode_rate_limited", { retryAfterSeconds: slowLeft })}
            </p>
          )}
          <MentionEditor
            key={channelId}
            handle={editor}
            value={value}
            onChange={setValue}
            onSubmit={() => void send()}
            serverId={conversation ? null : serverId}
            disabled={isBusy || !!block}
            placeholder={conversation?.placeholder ?? blockedText ?? t("chat.placeholder", { channel: channel?.name ?? "" })}
            className="composer-editor"
            onPasteFiles={addFiles}
            commands={commands}
            onPickCommand={(c) => setPickedCommandId(c.id)}
            autoFocus
          />
        </div>
        <div className="composer-side is-end">
          {!conversation && <VoiceMessageButton disabled={isBusy || !!block || attachments.length >= MAX_ATTACHMENTS} onFile={(file) => addFiles([file])} />}
          <button
            type="button"
            className="composer-icon-button is-text"
            aria-label={t("chat.addGif")}
            title={t("chat.addGif")}
            disabled={isBusy || !!block || !!conversation}
            // This build has no GIF service key, so the picker stays closed.
            onClick={() => toast.info(t("chat.gifComingSoon"))}
          >
            {t("chat.gif.shortLabel")}
          </button>
          <PopoverToggle label={t("chat.emoji")} open={popover === "emoji"} disabled={isBusy || !!block || !!conversation} onToggle={() => setPopover(popover === "emoji" ? null : "emoji")}>
            ☺
          </PopoverToggle>
          {popover === "emoji" && <EmojiPicker onPick={pickEmoji} onClose={() => setPopover(null)} />}
          <button
            type="button"
            className="composer-send-button"
            aria-label={isBusy ? t("chat.sending") : t("chat.send")}
            title={isBusy ? t("chat.sending") : t("chat.send")}
            disabled={!canSend}
            onClick={() => void send()}
          >
            ➤
          </button>
        </div>
      </div>
      {pollOpen && <PollDialog channelId={channelId} onClose={() => setPollOpen(false)} />}
    </div>
  );
}
