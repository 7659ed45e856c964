import { flushSync } from "react-dom";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { describeApiError } from "../../../core/api/describeApiError";
import { useChannelMessageStore } from "../../../core/messages/channelMessageStore";
import { AT_BOTTOM_PX, ReadMarker } from "../../../core/messages/readMarker";
import { loadOlderChannelMessages, openChannelTimeline, scheduleHighlightEnd } from "../../../core/messages/timeline";
import { parseTime } from "../../../core/records/read";
import type { Message, ServerMember } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { buildRows, type TimelineRow } from "../model/rows";
import { MessageRow, UnreadDivider } from "../rows/MessageRow";
import { captureAnchor, restoreAnchor, VirtualLayout, type Anchor } from "../virtual/layout";
import { onRowListKeyDown } from "./rowKeys";
import { useTimelineScope, useTimelineUi } from "./timelineUi";
import { useUnreadMarkers } from "./useUnreadMarkers";
import { TimelineEmpty, TimelineSkeleton } from "./TimelineStates";

const NO_MESSAGES: readonly Message[] = [];
const NO_MEMBERS: readonly ServerMember[] = [];
const HEAD = "\u0000head";
// Dividers are rows of their own, so one that moves when older pages arrive does not move the messages.
const DIVIDER = "\u0000divider:";
const isMessageKey = (key: string) => !key.startsWith("\u0000");
// Close guesses for rows not measured yet keep the first corrections small.
const estimate = (key: string) => (key === HEAD ? 46 : key.startsWith(DIVIDER) ? 24 : 64);
const OVERSCAN_PX = 400;
const LOAD_OLDER_PX = 100;

function LoadOlderRow({ channelId }: { channelId: string }) {
  const t = useT();
  const hasMore = useChannelMessageStore((s) => s.hasMore[channelId] ?? false);
  const loading = useChannelMessageStore((s) => s.loading[channelId] ?? false);
  if (!hasMore) return <div className="timeline-head" />;
  return (
    <div className="timeline-head">
      <button type="button" className="button is-ghost is-small" disabled={loading} onClick={() => void loadOlder(channelId)}>
        {loading ? t("common.loading") : t("common.loadMore")}
      </button>
    </div>
  );
}

async function loadOlder(channelId: string): Promise<void> {
  try {
    await loadOlderChannelMessages(channelId);
  } catch (error) {
    toast.error(describeApiError(error));
  }
}

/**
 * The message list of one channel, virtualised: only rows near the viewport
 * are in the page, placed by measured heights. The row at the top of the
 * viewport is held still when older pages arrive or rows change height, and
 * the list follows new messages while the reader is at the bottom.
 */
export function Timeline() {
  const t = useT();
  const scope = useTimelineScope();
  const { channelId, serverId, meId } = scope;
  const messages = useChannelMessageStore((s) => s.messages[channelId] ?? NO_MESSAGES);
  const loading = useChannelMessageStore((s) => s.loading[channelId] ?? false);
  const highlightedId = useChannelMessageStore((s) => s.highlightedMessageId);
  const pending = useChannelMessageStore((s) => (s.pendingJumpTarget?.channelId === channelId ? s.pendingJumpTarget : null));
  const editingId = useTimelineUi((s) => s.editingId);
  const members = useServerStore((s) => s.members[serverId] ?? NO_MEMBERS);
  const markers = useUnreadMarkers(channelId);
  const joinedAt = parseTime(members.find((m) => m.userId === meId)?.joinedAt ?? null);
  const rows = useMemo(
    () => buildRows(messages, { meId, joinedAt, firstUnreadAt: markers.at, firstUnreadMessageId: markers.id }),
    [messages, meId, joinedAt, markers],
  );
  // Keys of the virtual rows and, at the same index, what each one shows.
  const [keys, items] = useMemo(() => {
    const k: string[] = [HEAD];
    const shown: (TimelineRow | "head" | "divider")[] = ["head"];
    for (const r of rows) {
      if (r.divider) {
        k.push(DIVIDER + r.message.id);
        shown.push("divider");
      }
      k.push(r.message.id);
      shown.push(r);
    }
    return [k, shown] as const;
  }, [rows]);

  const scroller = useRef<HTMLDivElement>(null);
  const [layout] = useState(() => new VirtualLayout(estimate));
  layout.setKeys(keys);
  const highlightListed = highlightedId !== null && layout.indexOf(highlightedId) >= 0;
  const [range, setRange] = useState({ start: 0, end: 0 });
  const [, setMeasured] = useState(0);
  const anchor = useRef<Anchor | null>(null);
  const atBottom = useRef(true);
  const openedAtBottom = useRef(false);
  const marker = useRef<ReadMarker | null>(null);
  const lastCount = useRef(0);

  // Open: hub group, read marker, first page (or the jump target's context).
  useEffect(() => {
    // The view is mounted once per channel, so the scroll refs start fresh.
    marker.current = new ReadMarker(channelId);
    return () => {
      marker.current?.close();
      marker.current = null;
      // A highlight still running here must not greet the reader when they come back.
      const store = useChannelMessageStore.getState();
      if (store.highlightedMessageId && (store.messages[channelId] ?? []).some((m) => m.id === store.highlightedMessageId)) {
        store.setHighlightedMessageId(null);
      }
    };
  }, [channelId]);
  // A jump target for this channel that arrives while it is open loads again around it.
  const pendingId = pending?.messageId ?? null;
  const opened = useRef(false);
  useEffect(() => {
    if (opened.current && pendingId === null) return;
    opened.current = true;
    openChannelTimeline(channelId).catch((error) => toast.error(describeApiError(error)));
  }, [channelId, pendingId]);
  useEffect(() => {
    if (messages.length === 0 && !loading) marker.current?.setAtBottom(true);
  }, [messages.length, loading]);

  const refreshRange = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    const next = layout.range(el.scrollTop, el.clientHeight, OVERSCAN_PX);
    setRange((r) => (r.start === next.start && r.end === next.end ? r : next));
  }, [layout]);

  const evaluateBottom = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    const empty = (useChannelMessageStore.getState().messages[channelId] ?? []).length === 0;
    atBottom.current = empty || el.scrollHeight - el.scrollTop - el.clientHeight < AT_BOTTOM_PX;
    marker.current?.setAtBottom(atBottom.current);
  }, [channelId]);

  const onScroll = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    // A measured row holds still best: a guessed one would move the rows below it once measured.
    anchor.current =
      captureAnchor(layout, el.scrollTop, (k) => isMessageKey(k) && layout.isMeasured(k)) ?? captureAnchor(layout, el.scrollTop, isMessageKey);
    evaluateBottom();
    refreshRange();
    if (el.scrollTop < LOAD_OLDER_PX && openedAtBottom.current) void loadOlder(channelId);
  }, [layout, channelId, evaluateBottom, refreshRange]);

  // Measuring: one observer for every rendered row.
  const observer = useMemo(
    () =>
      typeof ResizeObserver === "undefined"
        ? null
        : new ResizeObserver((entries) => {
            let changed = false;
            for (const entry of entries) {
              const key = (entry.target as HTMLElement).dataset.key;
              if (key !== undefined) changed = layout.setHeight(key, (entry.target as HTMLElement).offsetHeight) || changed;
            }
            // Render at once: a scroll event between new heights and their render would take a wrong anchor.
            if (changed) flushSync(() => setMeasured((n) => n + 1));
          }),
    [layout],
  );
  useEffect(() => () => observer?.disconnect(), [observer]);
  const observe = useCallback(
    (el: HTMLDivElement | null) => {
      if (!el || !observer) return;
      observer.observe(el);
      return () => observer.unobserve(el);
    },
    [observer],
  );

  // After every render: follow the bottom, or hold the anchor row still.
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const count = messages.length;
    const grew = count !== lastCount.current;
    lastCount.current = count;
    if (!openedAtBottom.current) {
      if (count > 0 && !loading && !highlightListed) {
        el.scrollTop = el.scrollHeight;
        openedAtBottom.current = true;
      } else if (count > 0 && !loading) {
        openedAtBottom.current = true;
      }
    } else if (atBottom.current && !highlightListed) {
      const bottom = el.scrollHeight - el.clientHeight;
      if (Math.abs(el.scrollTop - bottom) > 1) {
        if (grew) el.scrollTo({ top: bottom, behavior: "smooth" });
        else el.scrollTop = bottom;
      }
    } else if (anchor.current) {
      const top = restoreAnchor(layout, anchor.current);
      if (top !== null && Math.abs(top - el.scrollTop) > 0.5) el.scrollTop = top;
    }
    refreshRange();
    if (grew) requestAnimationFrame(() => {
      evaluateBottom();
      marker.current?.update();
    });
  });

  // Jump: centre the highlighted row on the next frame, end the highlight later.
  useEffect(() => {
    if (!highlightedId) {
      if (useChannelMessageStore.getState().jumpLoading) useChannelMessageStore.getState().setJumpLoading(false);
      return;
    }
    if (!highlightListed) return;
    const frame = requestAnimationFrame(() => {
      const el = scroller.current;
      const i = layout.indexOf(highlightedId);
      if (el && i >= 0) el.scrollTo({ top: layout.offsetAt(i) + layout.heightAt(i) / 2 - el.clientHeight / 2, behavior: "smooth" });
      useChannelMessageStore.getState().setJumpLoading(false);
      evaluateBottom();
    });
    const timer = scheduleHighlightEnd(highlightedId);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [highlightedId, highlightListed, layout, evaluateBottom]);

  if (messages.length === 0) {
    return loading ? <TimelineSkeleton /> : <TimelineEmpty />;
  }

  const rendered = [];
  for (let i = Math.max(0, range.start); i < Math.min(range.end, keys.length); i += 1) {
    const key = keys[i]!;
    const item = items[i]!;
    rendered.push(
      <div key={key} ref={observe} data-key={key} className="timeline-item" style={{ transform: `translateY(${layout.offsetAt(i)}px)` }}>
        {item === "head" ? (
          <LoadOlderRow channelId={channelId} />
        ) : item === "divider" ? (
          <UnreadDivider />
        ) : (
          <MessageRow row={item} highlighted={item.message.id === highlightedId} editing={item.message.id === editingId} />
        )}
      </div>,
    );
  }
  return (
    <div
      className="timeline-scroller"
      ref={scroller}
      onScroll={onScroll}
      onKeyDown={onRowListKeyDown}
      tabIndex={0}
      role="region"
      aria-label={t("chat.timelineAria")}
      data-channel-id={channelId}
    >
      <div className="timeline-inner" style={{ height: layout.totalHeight }}>
        {rendered}
      </div>
    </div>
  );
}
