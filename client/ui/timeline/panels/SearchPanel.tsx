import { useEffect, useMemo, useRef, useState } from "react";
import { describeApiError } from "../../../core/api/describeApiError";
import { messageApi } from "../../../core/api/messageApi";
import { appendSearchResults, MIN_SEARCH_QUERY, type SearchResult } from "../../../core/api/pages";
import { useChannelMessageStore } from "../../../core/messages/channelMessageStore";
import type { ServerMember } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { formatDate, sortNames, useLocale, useT } from "../../i18n";
import { isPreviewOnly } from "../../../core/records/rules";
import { memberLabel, useMentionNames } from "../content/MessageText";
import { mentionsAsNames, searchSummary } from "../model/summary";

type Found =
  | { state: "idle" }
  | { state: "loading" }
  | { state: "error"; text: string }
  | { state: "ready"; results: SearchResult[]; cursor: string | null; more: "idle" | "loading" | string };

const NO_MEMBERS: readonly ServerMember[] = [];
const HIT_TIME: Intl.DateTimeFormatOptions = { day: "2-digit", month: "short", hour: "2-digit", minute: "2-digit" };

interface Props {
  serverId: string;
  channelId: string;
  query: string;
  authorId: string;
  onAuthor(id: string): void;
  /** Clears the text and the filter, which closes the panel. */
  onClose(): void;
}

export function SearchPanel({ serverId, channelId, query, authorId, onAuthor, onClose }: Props) {
  const t = useT();
  const locale = useLocale();
  const members = useServerStore((s) => s.members[serverId] ?? NO_MEMBERS);
  const authors = useMemo(() => sortNames(locale, members, (m) => m.displayName), [locale, members]);
  const names = useMentionNames(serverId);
  const [found, setFound] = useState<Found>({ state: "idle" });
  const request = useRef(0);
  const q = query.trim();
  const enough = q.length >= MIN_SEARCH_QUERY;

  useEffect(() => {
    const id = ++request.current;
    if (!enough) {
      setFound({ state: "idle" });
      return;
    }
    setFound({ state: "loading" });
    messageApi
      .search(channelId, q, { authorId: authorId || undefined })
      .then((page) => id === request.current && setFound({ state: "ready", results: page.results, cursor: page.cursor, more: "idle" }))
      .catch((error) => id === request.current && setFound({ state: "error", text: describeApiError(error, "chat.searchLoadFailed") }));
  }, [channelId, q, authorId, enough]);

  const loadMore = async () => {
    if (found.state !== "ready" || !found.cursor || found.more === "loading") return;
    const id = request.current;
    setFound({ ...found, more: "loading" });
    try {
      const page = await messageApi.search(channelId, q, { authorId: authorId || undefined, beforeMessageId: found.cursor });
      if (id === request.current) setFound({ state: "ready", results: appendSearchResults(found.results, page.results), cursor: page.cursor, more: "idle" });
    } catch (error) {
      if (id === request.current) setFound({ ...found, more: describeApiError(error, "chat.searchLoadMoreFailed") });
    }
  };

  const jump = (messageId: string) => {
    useChannelMessageStore.getState().queueJumpTarget({ serverId, channelId, messageId, source: "reply" });
    onClose();
  };

  return (
    <aside className="floating-panel search-panel" aria-label={t("chat.search.panelTitle")}>
      <header className="floating-panel-head">
        <div>
          <p className="kicker">{t("chat.search.kicker")}</p>
          <h2>{t("chat.search.panelTitle")}</h2>
          <p className="floating-panel-sub">
            {!enough ? t("chat.search.minChars") : found.state === "ready" ? t("chat.search.resultsCount", { count: found.results.length }) : "\u00a0"}
          </p>
        </div>
        <button type="button" className="icon-button" aria-label={t("chat.search.closeAria")} title={t("chat.search.closeAria")} onClick={onClose}>
          ×
        </button>
      </header>
      <label className="search-panel-filter">
        <span>{t("chat.search.authorFilter")}</span>
        <select value={authorId} onChange={(e) => onAuthor(e.target.value)}>
          <option value="">{t("chat.search.allUsers")}</option>
          {authors.map((m) => (
            <option key={m.userId} value={m.userId}>
              {memberLabel(m)}
            </option>
          ))}
        </select>
      </label>
      <div className="floating-panel-body">
        {found.state === "idle" && <p className="floating-panel-note">{t("chat.search.ready")}</p>}
        {found.state === "loading" && <p className="floating-panel-note">{t("chat.search.loading")}</p>}
        {found.state === "error" && (
          <div className="floating-panel-error">
            <strong>{t("chat.search.errorTitle")}</strong>
            <p>{found.text}</p>
          </div>
        )}
        {found.state === "ready" && found.results.length === 0 && <p className="floating-panel-note">{t("chat.search.empty")}</p>}
        {found.state === "ready" &&
          found.results.map((r) => (
            <button key={r.message.id} type="button" className="panel-entry search-result" onClick={() => jump(r.message.id)}>
              <span className="panel-entry-head">
                <strong>{r.message.authorDisplayName}</strong>
                <time>{formatDate(locale, r.message.createdAt, HIT_TIME)}</time>
              </span>
              <span className="panel-entry-text">{isPreviewOnly(r.message) ? searchSummary(r.message, names) : mentionsAsNames(r.excerpt, names)}</span>
            </button>
          ))}
        {found.state === "ready" && found.more !== "idle" && found.more !== "loading" && <p className="floating-panel-error-line">{found.more}</p>}
        {found.state === "ready" && found.cursor && (
          <button type="button" className="button is-ghost is-small" disabled={found.more === "loading"} onClick={() => void loadMore()}>
            {found.more === "loading" ? t("common.loading") : t("chat.search.loadMore")}
          </button>
        )}
      </div>
    </aside>
  );
}
