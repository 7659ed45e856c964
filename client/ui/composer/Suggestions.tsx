import type { SlashCommand } from "../../core/records/types";
import { useT } from "../i18n";
import { commandSyntax } from "./commands";
import type { MentionSuggestion, SuggestionSections } from "./mentions";
import { readableInk, useInkScheme } from "../styles/ink";

/** The id of the row at `index` of a suggestion list. */
export function suggestionId(listId: string, index: number): string {
  return `${listId}-option-${index}`;
}

/** One list the arrow keys walk through: users first, then roles. */
export function flatSuggestions(sections: SuggestionSections): MentionSuggestion[] {
  return [...sections.users, ...sections.roles];
}

function Avatar({ url, name, status }: { url: string | null; name: string; status?: string }) {
  return (
    <span className="composer-suggestion-avatar" aria-hidden="true">
      {url ? <img src={url} alt="" draggable={false} /> : <span>{name.slice(0, 1).toLocaleUpperCase()}</span>}
      {status && <span className={`composer-status-dot is-${status}`} />}
    </span>
  );
}

interface MentionListProps {
  /** Ids of the rows are made from it, for the editor's active descendant. */
  listId: string;
  sections: SuggestionSections;
  active: number;
  onPick(item: MentionSuggestion): void;
  onHover(index: number): void;
}

export function MentionSuggestionList({ listId, sections, active, onPick, onHover }: MentionListProps) {
  const t = useT();
  const flat = flatSuggestions(sections);
  const scheme = useInkScheme();
  const row = (item: MentionSuggestion) => {
    const index = flat.indexOf(item);
    return (
      <li
        key={`${item.kind}:${item.id}`}
        id={suggestionId(listId, index)}
        role="option"
        aria-selected={index === active}
        className={`composer-suggestion${index === active ? " is-active" : ""}`}
        // A press, not a click: the editor must keep its focus and caret.
        onMouseDown={(e) => {
          e.preventDefault();
          onPick(item);
        }}
        onMouseEnter={() => onHover(index)}
      >
          {item.kind === "user" ? (
            <>
              <Avatar url={item.avatarUrl} name={item.label} status={item.status} />
              <span className="composer-suggestion-name" style={item.color ? { color: readableInk(item.color, scheme) } : undefined}>
                {item.label}
              </span>
              <span className="composer-suggestion-meta">@{item.username}</span>
            </>
          ) : (
            <>
              <span className="composer-role-dot" style={{ background: item.color ?? "var(--fg-muted)" }} aria-hidden="true" />
              <span className="composer-suggestion-name">{item.label}</span>
              <span className="composer-suggestion-meta">{t("chat.mentionSuggestions.role")}</span>
            </>
          )}
      </li>
    );
  };
  return (
    <div className="composer-popover composer-suggestions" aria-label="Etiketleme önerileri" id={listId}>
      {sections.users.length > 0 && (
        <>
          <p className="composer-popover-title" id={`${listId}-users`}>
            {t("chat.mentionSuggestions.users")}
          </p>
          <ul role="listbox" aria-labelledby={`${listId}-users`}>
            {sections.users.map(row)}
          </ul>
        </>
      )}
      {sections.roles.length > 0 && (
        <>
          <p className="composer-popover-title" id={`${listId}-roles`}>
            {t("chat.mentionSuggestions.roles")}
          </p>
          <ul role="listbox" aria-labelledby={`${listId}-roles`}>
            {sections.roles.map(row)}
          </ul>
        </>
      )}
    </div>
  );
}

interface CommandListProps {
  listId: string;
  commands: readonly SlashCommand[];
  active: number;
  onPick(command: SlashCommand): void;
  onHover(index: number): void;
}

export function CommandSuggestionList({ listId, commands, active, onPick, onHover }: CommandListProps) {
  const t = useT();
  return (
    <div className="composer-popover composer-suggestions is-commands" aria-label={t("chat.slashSuggestions.aria")} id={listId}>
      <p className="composer-popover-title" id={`${listId}-title`}>
        {t("chat.slashSuggestions.title")}
      </p>
      <ul role="listbox" aria-labelledby={`${listId}-title`}>
        {commands.map((c, index) => (
          <li
            key={c.id}
            id={suggestionId(listId, index)}
            role="option"
            aria-selected={index === active}
            className={`composer-suggestion is-command${index === active ? " is-active" : ""}`}
            onMouseDown={(e) => {
              e.preventDefault();
              onPick(c);
            }}
            onMouseEnter={() => onHover(index)}
          >
              <Avatar url={c.botAvatarUrl} name={c.name} />
              <span className="composer-command-text">
                <span className="composer-suggestion-name">/{c.name}</span>
                <span className="composer-suggestion-meta">{c.botDisplayName}</span>
                <code className="composer-command-syntax">{commandSyntax(c)}</code>
                <span className="composer-command-description">{c.description}</span>
              </span>
          </li>
        ))}
      </ul>
    </div>
  );
}
