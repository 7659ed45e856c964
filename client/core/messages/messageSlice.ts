import type { Message, Reaction } from "../records/types";
import { changedOr, mapList, mapValues, setKey, type IdMap } from "../state/patch";
import {
  appendUnique,
  mergeReactions,
  patchAuthor,
  prependUnique,
  removeById,
  replaceById,
  withReactions,
  withViewerFlags,
  type AuthorPatch,
} from "./messageLists";

/** Paged, duplicate-free message lists keyed by scope (channel or conversation id). */
export interface MessageListState {
  messages: IdMap<readonly Message[]>;
  hasMore: IdMap<boolean>;
  oldestId: IdMap<string | null>;
  loading: IdMap<boolean>;
}

export interface MessageListOps {
  setMessages(scopeId: string, list: readonly Message[], hasMore: boolean, oldestId: string | null): void;
  prependMessages(scopeId: string, list: readonly Message[], hasMore: boolean, oldestId: string | null): void;
  appendMessage(message: Message): void;
  updateMessage(message: Message): void;
  /** A hub broadcast of a changed message: the viewer's own flags are kept. */
  applyBroadcastUpdate(message: Message): void;
  deleteMessage(scopeId: string, messageId: string): void;
  setLoading(scopeId: string, loading: boolean): void;
}

export const EMPTY_LISTS: MessageListState = { messages: {}, hasMore: {}, oldestId: {}, loading: {} };

type Set<S> = (fn: (s: S) => S | Partial<S>) => void;

export function messageListOps<S extends MessageListState>(set: Set<S>, scopeOf: (m: Message) => string | undefined) {
  const changeList = (scopeId: string, fn: (list: readonly Message[]) => readonly Message[]) =>
    set((s) => {
      const list = s.messages[scopeId];
      if (!list) return s;
      const next = fn(list);
      return next === list ? s : ({ messages: { ...s.messages, [scopeId]: next } } as Partial<S>);
    });

  const ops: MessageListOps = {
    setMessages: (scopeId, list, hasMore, oldestId) =>
      set(
        (s) =>
          changedOr(s, {
            messages: setKey(s.messages, scopeId, list),
            hasMore: setKey(s.hasMore, scopeId, hasMore),
            oldestId: setKey(s.oldestId, scopeId, oldestId),
          } as Partial<S>) as S | Partial<S>,
      ),
    prependMessages: (scopeId, page, hasMore, oldestId) =>
      set(
        (s) =>
          changedOr(s, {
            messages: setKey(s.messages, scopeId, prependUnique(s.messages[scopeId] ?? [], page)),
            hasMore: setKey(s.hasMore, scopeId, hasMore),
            oldestId: setKey(s.oldestId, scopeId, oldestId),
          } as Partial<S>) as S | Partial<S>,
      ),
    appendMessage: (message) => {
      const scopeId = scopeOf(message);
      if (!scopeId) return;
      // A live message for a never-loaded list starts that list.
      set((s) => {
        const list = s.messages[scopeId] ?? [];
        const next = appendUnique(list, message);
        return next === list ? s : ({ messages: { ...s.messages, [scopeId]: next } } as Partial<S>);
      });
    },
    updateMessage: (message) => {
      const scopeId = scopeOf(message);
      if (scopeId) changeList(scopeId, (l) => replaceById(l, message));
    },
    applyBroadcastUpdate: (message) => {
      const scopeId = scopeOf(message);
      if (!scopeId) return;
      changeList(scopeId, (l) => {
        const stored = l.find((m) => m.id === message.id);
        return stored ? replaceById(l, withViewerFlags(stored, message)) : l;
      });
    },
    deleteMessage: (scopeId, messageId) => changeList(scopeId, (l) => removeById(l, messageId)),
    setLoading: (scopeId, loading) =>
      set((s) => (s.loading[scopeId] === loading ? s : ({ loading: { ...s.loading, [scopeId]: loading } } as Partial<S>))),
  };

  const setReactions = (scopeId: string, messageId: string, reactions: Reaction[]) =>
    changeList(scopeId, (l) => withReactions(l, messageId, reactions));
  const mergeMessageReactions = (scopeId: string, messageId: string, reactions: Reaction[]) =>
    changeList(scopeId, (l) => {
      const current = l.find((m) => m.id === messageId);
      return current ? withReactions(l, messageId, mergeReactions(current.reactions, reactions)) : l;
    });
  const updateAuthor = (userId: string, patch: AuthorPatch) =>
    set((s) => changedOr(s, { messages: mapValues(s.messages, (l) => mapList(l, (m) => patchAuthor(m, userId, patch))) } as Partial<S>) as S | Partial<S>);

  return { ops, setReactions, mergeMessageReactions, updateAuthor };
}
