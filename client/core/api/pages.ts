import { t } from "../../ui/i18n";
import { asArray, asBoolean, isObject } from "../records/read";
import type { Message, MessageContext, MessagePage } from "../records/types";

export const MESSAGE_PAGE_SIZE = 50;

export function readMessagePage(answer: unknown): MessagePage {
  const r = isObject(answer) ? answer : {};
  return {
    messages: asArray(r.messages) as Message[],
    hasMore: asBoolean(r.hasMore),
    oldestId: typeof r.oldestId === "string" ? r.oldestId : null,
  };
}

export function readMessageContext(answer: unknown): MessageContext {
  const r = isObject(answer) ? answer : {};
  return {
    messages: asArray(r.messages) as Message[],
    hasOlder: asBoolean(r.hasOlder),
    messageId: typeof r.messageId === "string" ? r.messageId : "",
  };
}

/** Pins: a plain list, or an object whose `messages` or else `items` is that list. */
export function readPins(answer: unknown): Message[] {
  if (Array.isArray(answer)) return answer as Message[];
  if (!isObject(answer)) return [];
  if (Array.isArray(answer.messages)) return answer.messages as Message[];
  if (Array.isArray(answer.items)) return answer.items as Message[];
  return [];
}

export interface SearchResult {
  message: Message;
  excerpt: string;
}

export interface SearchPage {
  results: SearchResult[];
  /** Where the next page starts; null when there is none. */
  cursor: string | null;
}

function firstText(...values: unknown[]): string | null {
  const found = values.find((v) => typeof v === "string");
  return typeof found === "string" ? found : null;
}

/** The excerpt shown for a hit when the service gave none. */
export function fallbackExcerpt(message: Message): string {
  const text = (message.content ?? "").trim();
  if (text !== "") return text.length > 180 ? `${text.slice(0, 177)}...` : text;
  const count = asArray(message.attachments).length;
  if (count > 0) return t("chat.attachmentCount", { count });
  return t("chat.contentUnavailable");
}

/** Search answers come in several shapes; every one becomes message and excerpt pairs. */
export function readSearchPage(answer: unknown): SearchPage {
  let entries: unknown[];
  let cursor: string | null;
  if (Array.isArray(answer)) {
    entries = answer;
    cursor = null;
  } else if (isObject(answer)) {
    entries = asArray(answer.results ?? answer.messages ?? answer.items);
    cursor = firstText(answer.nextCursor, answer.beforeMessageId, answer.cursor);
  } else {
    entries = [];
    cursor = null;
  }
  const results = entries.flatMap((entry): SearchResult[] => {
    const wrapped = isObject(entry) && isObject(entry.message);
    const message = (wrapped ? (entry as { message: unknown }).message : entry) as Message;
    if (!isObject(message) || typeof message.id !== "string") return [];
    const given = wrapped ? (entry as { excerpt?: unknown }).excerpt : undefined;
    const excerpt = typeof given === "string" && given.trim() !== "" ? given : fallbackExcerpt(message);
    return [{ message, excerpt }];
  });
  return { results, cursor: cursor === "" ? null : cursor };
}

/** Appends a further search page without hits already listed. */
export function appendSearchResults(listed: readonly SearchResult[], page: readonly SearchResult[]): SearchResult[] {
  const seen = new Set(listed.map((r) => r.message.id));
  return [...listed, ...page.filter((r) => !seen.has(r.message.id))];
}

export const MIN_SEARCH_QUERY = 3;
