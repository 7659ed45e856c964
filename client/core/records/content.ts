/**
 * Splits message text into the pieces the timeline draws: plain text, user
 * and role mentions, the broadcast words and links.
 */
export type ContentPiece =
  | { kind: "text"; text: string }
  | { kind: "user"; userId: string }
  | { kind: "role"; roleId: string }
  | { kind: "broadcast"; text: string }
  | { kind: "link"; url: string };

const UUID = "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}";
const TOKEN = new RegExp(`<@(&?)(${UUID})>|(?<![A-Za-z0-9_@])@(everyone|here)(?![A-Za-z0-9_])|https?:\\/\\/[^\\s<]+`, "gi");

/** Trailing punctuation is not part of a link, nor are unmatched closing parentheses. */
function trimLink(raw: string): string {
  let url = raw.replace(/[.,!?;:]+$/, "");
  const count = (ch: string) => url.split(ch).length - 1;
  while (url.endsWith(")") && count(")") > count("(")) url = url.slice(0, -1);
  return url;
}

function isWebUrl(text: string): boolean {
  try {
    const u = new URL(text);
    return (u.protocol === "http:" || u.protocol === "https:") && u.hostname !== "";
  } catch {
    return false;
  }
}

export function tokenizeContent(content: string): ContentPiece[] {
  const pieces: ContentPiece[] = [];
  const pushText = (text: string) => {
    if (!text) return;
    const last = pieces[pieces.length - 1];
    if (last?.kind === "text") last.text += text;
    else pieces.push({ kind: "text", text });
  };
  let at = 0;
  for (const match of content.matchAll(TOKEN)) {
    const start = match.index;
    pushText(content.slice(at, start));
    const whole = match[0];
    if (match[2]) {
      pieces.push(match[1] ? { kind: "role", roleId: match[2] } : { kind: "user", userId: match[2] });
      at = start + whole.length;
    } else if (match[3]) {
      pieces.push({ kind: "broadcast", text: whole });
      at = start + whole.length;
    } else {
      const url = trimLink(whole);
      if (isWebUrl(url)) pieces.push({ kind: "link", url });
      else pushText(url);
      at = start + url.length;
    }
  }
  pushText(content.slice(at));
  return pieces;
}

/** The first link of a text, whose preview the composer resolves. */
export function firstLink(content: string): string | null {
  const piece = tokenizeContent(content).find((p) => p.kind === "link");
  return piece?.kind === "link" ? piece.url : null;
}
