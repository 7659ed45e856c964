import { useId, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState, type Ref } from "react";
import type { SlashCommand } from "../../core/records/types";
import { useAuthStore } from "../../core/session/authStore";
import { useServerStore } from "../../core/servers/serverStore";
import { compareNames, useLocale } from "../i18n";
import { applyCommand, matchCommands, slashQuery } from "./commands";
import { insertMention, mentionQuery, mentionSuggestions, shiftRanges, type EditorValue, type MentionSuggestion } from "./mentions";
import { CommandSuggestionList, flatSuggestions, MentionSuggestionList, suggestionId } from "./Suggestions";

/** What the composer can do to its editor from outside (emoji insertion, focus after a send). */
export interface MentionEditorHandle {
  focus(): void;
  caret(): number;
  setCaret(caret: number): void;
}

export interface MentionEditorProps {
  value: EditorValue;
  onChange(value: EditorValue): void;
  /** Enter without Shift, when no suggestion list takes the key. */
  onSubmit(): void;
  /** Escape; in inline editing this ends the edit. */
  onCancel?(): void;
  serverId: string | null;
  autoFocus?: boolean;
  placeholder?: string;
  disabled?: boolean;
  ariaLabel?: string;
  className?: string;
  /** Pasted files go here instead of into the text. */
  onPasteFiles?(files: File[]): void;
  /** The server's slash commands; only the composer offers them. */
  commands?: readonly SlashCommand[];
  onPickCommand?(command: SlashCommand): void;
  handle?: Ref<MentionEditorHandle>;
}

const NO_MEMBERS: never[] = [];

/**
 * A text area that knows mentions: "@" opens member and role suggestions,
 * picking one inserts "@name" and remembers which id it stands for, and edits
 * that touch an inserted name turn it back into plain text.
 */
export function MentionEditor(props: MentionEditorProps) {
  const { value, onChange, serverId, commands } = props;
  const locale = useLocale();
  const meId = useAuthStore((s) => s.user?.id ?? null);
  const members = useServerStore((s) => (serverId ? s.members[serverId] : undefined) ?? NO_MEMBERS);
  const roles = useServerStore((s) => (serverId ? s.roles[serverId] : undefined) ?? NO_MEMBERS);
  const ref = useRef<HTMLTextAreaElement>(null);
  const pendingCaret = useRef<number | null>(null);
  const [caret, setCaretState] = useState(value.text.length);
  const [dismissedAt, setDismissedAt] = useState<number | null>(null);
  const [active, setActive] = useState(0);

  useImperativeHandle(props.handle, () => ({
    focus: () => ref.current?.focus(),
    caret: () => ref.current?.selectionStart ?? value.text.length,
    setCaret: (at) => {
      pendingCaret.current = at;
      setCaretState(at);
    },
  }));

  const compare = (a: string, b: string) => compareNames(locale, a, b);
  const slash = commands && commands.length > 0 ? slashQuery(value.text, caret) : null;
  const mention = slash ? null : mentionQuery(value.text, caret);
  const hidden = dismissedAt === caret;
  const commandItems = useMemo(() => (slash && !hidden ? matchCommands(slash.query, commands ?? [], compare) : []), [slash?.query, hidden, commands, locale]);
  const sections = useMemo(
    () => (mention && !hidden ? mentionSuggestions(mention.query, members, roles, meId, locale, compare) : { users: [], roles: [] }),
    [mention?.query, mention?.start, hidden, members, roles, meId, locale],
  );
  const flat = flatSuggestions(sections);
  const listId = `suggestions${useId().replace(/:/g, "")}`;
  const count = commandItems.length > 0 ? commandItems.length : flat.length;
  const activeIndex = count === 0 ? 0 : Math.min(active, count - 1);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${el.scrollHeight}px`;
    if (pendingCaret.current !== null) {
      el.setSelectionRange(pendingCaret.current, pendingCaret.current);
      pendingCaret.current = null;
    }
  }, [value.text, caret]);

  useLayoutEffect(() => {
    if (props.autoFocus) {
      const el = ref.current;
      el?.focus();
      el?.setSelectionRange(el.value.length, el.value.length);
    }
  }, [props.autoFocus]);

  const moveCaret = (at: number) => {
    if (at !== caret) {
      setCaretState(at);
      setDismissedAt(null);
      setActive(0);
    }
  };

  const pickMention = (item: MentionSuggestion) => {
    if (!mention) return;
    const next = insertMention(value, mention.start, caret, { id: item.id, type: item.kind, label: item.label });
    pendingCaret.current = next.caret;
    setCaretState(next.caret);
    onChange(next.value);
  };

  const pickCommand = (command: SlashCommand) => {
    if (!slash) return;
    const next = applyCommand(value.text, slash, command);
    pendingCaret.current = next.caret;
    setCaretState(next.caret);
    onChange({ text: next.text, ranges: shiftRanges(value.text, next.text, value.ranges) });
    props.onPickCommand?.(command);
  };

  const onKeyDown = (e: React.KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.nativeEvent.isComposing) return;
    if (count > 0) {
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        setActive((activeIndex + (e.key === "ArrowDown" ? 1 : count - 1)) % count);
        return;
      }
      if (e.key === "Enter" || e.key === "Tab") {
        e.preventDefault();
        if (commandItems.length > 0) pickCommand(commandItems[activeIndex]!);
        else pickMention(flat[activeIndex]!);
        return;
      }
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        setDismissedAt(caret);
        props.onCancel?.();
        return;
      }
    }
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      props.onSubmit();
    } else if (e.key === "Escape" && props.onCancel) {
      e.preventDefault();
      e.stopPropagation();
      props.onCancel();
    }
  };

  const onInput = (e: React.ChangeEvent<HTMLTextAreaElement>) => {
    const text = e.target.value;
    moveCaret(e.target.selectionStart ?? text.length);
    onChange({ text, ranges: shiftRanges(value.text, text, value.ranges) });
  };

  const onPaste = (e: React.ClipboardEvent<HTMLTextAreaElement>) => {
    if (!props.onPasteFiles) return;
    const files = [...e.clipboardData.files];
    if (files.length === 0) return;
    e.preventDefault();
    props.onPasteFiles(files);
  };

  const suggesting = commandItems.length > 0 || flat.length > 0;
  return (
    <div className={`mention-editor${props.className ? ` ${props.className}` : ""}`}>
      <textarea
        ref={ref}
        className="mention-editor-input"
        rows={1}
        value={value.text}
        placeholder={props.placeholder}
        aria-label={props.ariaLabel ?? props.placeholder}
        aria-autocomplete="list"
        aria-controls={suggesting ? listId : undefined}
        aria-activedescendant={suggesting ? suggestionId(listId, activeIndex) : undefined}
        disabled={props.disabled}
        onChange={onInput}
        onKeyDown={onKeyDown}
        onSelect={(e) => moveCaret(e.currentTarget.selectionStart ?? 0)}
        onPaste={onPaste}
        onBlur={() => setDismissedAt(caret)}
        onFocus={() => setDismissedAt(null)}
      />
      {commandItems.length > 0 && (
        <CommandSuggestionList listId={listId} commands={commandItems} active={activeIndex} onPick={pickCommand} onHover={setActive} />
      )}
      {commandItems.length === 0 && flat.length > 0 && (
        <MentionSuggestionList listId={listId} sections={sections} active={activeIndex} onPick={pickMention} onHover={setActive} />
      )}
    </div>
  );
}
