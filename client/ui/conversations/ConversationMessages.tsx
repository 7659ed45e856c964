import { useEffect, useLayoutEffect, useRef } from "react";
import { loadOlderConversationMessages } from "../../core/conversations/conversationActions";
import { useConversationStore } from "../../core/conversations/conversationStore";
import type { Message } from "../../core/records/types";
import { SocialAvatar } from "../friends/Person";
import { useT } from "../i18n";
import { avatarText } from "./inbox";
import { leadLine, type ConversationFacts } from "./conversationFacts";
import { FriendMessageRow } from "./FriendMessageRow";

const NO_MESSAGES: readonly Message[] = [];
const LOAD_OLDER_PX = 100;
const AT_BOTTOM_PX = 24;

function Lead({ facts, avatarUrl }: { facts: ConversationFacts; avatarUrl: string | null }) {
  const t = useT();
  return (
    <div className="friends-chat-lead">
      <SocialAvatar url={facts.kind === "group" ? null : avatarUrl} name={facts.title} text={avatarText(facts.kind, facts.title)} size="lg" />
      <h2>{facts.title}</h2>
      <p className="friends-chat-lead-line">{leadLine(facts, t)}</p>
      <p>{t(`social.conversationCenter.lead.${facts.kind}`)}</p>
    </div>
  );
}

/**
 * The conversation's messages, oldest first. Each change of the count
 * scrolls to the bottom, except an older page arriving at the top: then the
 * distance from the bottom stays what it was, so the reader keeps their place.
 */
export function ConversationMessages({ conversationId, facts, avatarUrl, meId }: { conversationId: string | null; facts: ConversationFacts; avatarUrl: string | null; meId: string | null }) {
  const t = useT();
  const key = conversationId ?? "";
  const messages = useConversationStore((s) => s.messages[key] ?? NO_MESSAGES);
  const hasMore = useConversationStore((s) => s.hasMore[key] ?? false);
  const loading = useConversationStore((s) => s.loading[key] ?? false);
  const scroller = useRef<HTMLDivElement>(null);
  const seen = useRef({ count: 0, firstId: "", fromBottom: 0 });

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const before = seen.current;
    const firstId = messages[0]?.id ?? "";
    if (messages.length !== before.count) {
      const prepended = before.count > 0 && firstId !== before.firstId && messages.some((m) => m.id === before.firstId);
      el.scrollTop = prepended ? el.scrollHeight - el.clientHeight - before.fromBottom : el.scrollHeight;
    }
    seen.current = { count: messages.length, firstId, fromBottom: el.scrollHeight - el.clientHeight - el.scrollTop };
  }, [messages]);

  // Rows that grow after they are shown (an invite card's lookup, a link preview) keep a reader at the bottom there.
  const rows = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = scroller.current;
    if (!el || !rows.current || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      if (seen.current.fromBottom < AT_BOTTOM_PX) el.scrollTop = el.scrollHeight;
    });
    observer.observe(rows.current);
    return () => observer.disconnect();
  }, []);

  const loadOlder = () => {
    if (conversationId && hasMore && !loading) void loadOlderConversationMessages(conversationId);
  };

  return (
    <div
      className="friends-chat-body"
      ref={scroller}
      data-conversation-id={conversationId ?? undefined}
      onScroll={(e) => {
        const el = e.currentTarget;
        seen.current.fromBottom = el.scrollHeight - el.clientHeight - el.scrollTop;
        if (el.scrollTop < LOAD_OLDER_PX) loadOlder();
      }}
    >
      {hasMore ? (
        <div className="timeline-head">
          <button type="button" className="button is-ghost is-small" disabled={loading} onClick={loadOlder}>
            {loading ? t("common.loading") : t("common.loadMore")}
          </button>
        </div>
      ) : (
        !(loading && messages.length === 0) && <Lead facts={facts} avatarUrl={avatarUrl} />
      )}
      <div className="friends-chat-rows" ref={rows}>
        {messages.map((m) => (
          <FriendMessageRow key={m.id} message={m} own={m.authorId === meId} />
        ))}
      </div>
    </div>
  );
}
