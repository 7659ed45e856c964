import type { SlashCommand } from "../../core/records/types";

/** The command word being typed: "/" is the first non-blank character and the caret lies within the word. */
export function slashQuery(text: string, caret: number): { start: number; end: number; query: string } | null {
  const start = text.search(/\S/);
  if (start < 0 || text[start] !== "/") return null;
  const blank = text.slice(start + 1).search(/\s/);
  const end = blank < 0 ? text.length : start + 1 + blank;
  if (caret <= start || caret > end) return null;
  return { start, end, query: text.slice(start + 1, caret).trim().toLowerCase() };
}

/** Commands whose name, description or bot contains the query; name prefixes first, at most 8. */
export function matchCommands(
  query: string,
  commands: readonly SlashCommand[],
  compare: (a: string, b: string) => number,
): SlashCommand[] {
  const q = query.toLowerCase();
  const has = (s: string | null | undefined) => (s ?? "").toLowerCase().includes(q);
  return commands
    .filter((c) => has(c.name) || has(c.description) || has(c.botDisplayName))
    .sort((a, b) => {
      const pa = a.name.toLowerCase().startsWith(q) ? 0 : 1;
      const pb = b.name.toLowerCase().startsWith(q) ? 0 : 1;
      return pa - pb || compare(a.name, b.name) || compare(a.botDisplayName, b.botDisplayName);
    })
    .slice(0, 8);
}

export function commandSyntax(command: Pick<SlashCommand, "name" | "options">): string {
  const options = (command.options ?? []).map((o) => (o.required ? `<${o.name}>` : `[${o.name}]`));
  return [`/${command.name}`, ...options].join(" ");
}

/** The first word after a leading "/", lower-cased; null when the text is no command. */
export function typedCommand(text: string): string | null {
  const match = /^\s*\/(\S*)/.exec(text);
  return match ? match[1]!.toLowerCase() : null;
}

export type CommandResolution =
  | { kind: "none" }
  | { kind: "ambiguous"; name: string }
  | { kind: "resolved"; command: SlashCommand };

/**
 * Which command a "/" text means: the one picked from the list while its name
 * still matches, else the only command of that name. Several bots with the
 * same name and no pick is ambiguous.
 */
export function resolveCommand(text: string, commands: readonly SlashCommand[], pickedId: string | null): CommandResolution {
  const name = typedCommand(text);
  if (name === null || name === "") return { kind: "none" };
  const picked = pickedId ? commands.find((c) => c.id === pickedId) : undefined;
  if (picked && picked.name.toLowerCase() === name) return { kind: "resolved", command: picked };
  const named = commands.filter((c) => c.name.toLowerCase() === name);
  if (named.length === 1) return { kind: "resolved", command: named[0]! };
  return named.length > 1 ? { kind: "ambiguous", name } : { kind: "none" };
}

/** Puts the picked command's name in place of the typed word, with exactly one blank after it. */
export function applyCommand(text: string, query: { start: number; end: number }, command: SlashCommand): { text: string; caret: number } {
  const rest = text.slice(query.end).replace(/^[ \t]*/, "");
  const head = `${text.slice(0, query.start)}/${command.name} `;
  return { text: head + rest, caret: head.length };
}
