import type { SlashCommand } from "../../core/records/types";
import { useT } from "../i18n";
import { commandSyntax } from "./commands";
import type { MentionSuggestion, SuggestionSections } from "./mentions";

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
  sections: SuggestionSections;
  active: number;
  onPick(item: MentionSuggestion): void;
  onHover(index: number): void;
}

export function MentionSuggestionList({ sections, active, onPick, onHover }: MentionListProps) {
  const t = useT();
  const flat = flatSuggestions(sections);
  const row = (item: MentionSuggestion) => {
    const index = flat.indexOf(item);
    return (
      <li key={`${item.kind}:${item.id}`} role="option" aria-selected={index === active}>
        <button
          type="button"
          tabIndex={-1}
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
              <span className="composer-suggestion-name" style={item.color ? { color: item.color } : undefined}>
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
        </button>
      </li>
    );
  };
  return (
    <div className="composer-popover composer-suggestions" aria-label="Etiketleme önerileri">
      {sections.users.length > 0 && (
        <>
          <p className="composer-popover-title">{t("chat.mentionSuggestions.users")}</p>
          <ul role="listbox">{sections.users.map(row)}</ul>
        </>
      )}
      {sections.roles.length > 0 && (
        <>
          <p className="composer-popover-title">{t("chat.mentionSuggestions.roles")}</p>
          <ul role="listbox">{sections.roles.map(row)}</ul>
        </>
      )}
    </div>
  );
}

interface CommandListProps {
  commands: readonly SlashCommand[];
  active: number;
  onPick(command: SlashCommand): void;
  onHover(index: number): void;
}

export function CommandSuggestionList({ commands, active, onPick, onHover }: CommandListProps) {
  const t = useT();
  return (
    <div className="composer-popover composer-suggestions is-commands" aria-label={t("chat.slashSuggestions.aria")}>
      <p className="composer-popover-title">{t("chat.slashSuggestions.title")}</p>
      <ul role="listbox">
        {commands.map((c, index) => (
          <li key={c.id} role="option" aria-selected={index === active}>
            <button
              type="button"
              tabIndex={-1}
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
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
