import { messageApi } from "../api/messageApi";
import { useReadStateStore } from "../readState/readStateStore";
import type { Message } from "../records/types";
import { useChannelMessageStore } from "./channelMessageStore";

/** Distance from the end under which the timeline counts as at the bottom. */
export const AT_BOTTOM_PX = 120;

/** A position in a channel's history: the message and when it was written, when known. */
interface Mark {
  id: string;
  at: string | null;
}

function time(at: string | null): number | null {
  const ms = at === null ? NaN : Date.parse(at);
  return Number.isNaN(ms) ? null : ms;
}

/**
 * Whether `message` lies after `mark`: by time, else by place in the list,
 * else (same time, mark not listed) by id. A mark of unknown time that is not
 * listed is passed, once: the report's answer brings its time.
 */
function isAfter(message: Message, mark: Mark | null, list: readonly Message[]): boolean {
  if (mark === null) return true;
  if (message.id === mark.id) return false;
  const markTime = time(mark.at);
  const messageTime = time(message.createdAt);
  if (markTime !== null && messageTime !== null && markTime !== messageTime) return messageTime > markTime;
  const markIndex = list.findIndex((m) => m.id === mark.id);
  if (markIndex !== -1) return list.findIndex((m) => m.id === message.id) > markIndex;
  return markTime === null || messageTime === null || message.id > mark.id;
}

/**
 * The read marker of one open timeline: it reports the last listed message
 * whenever the view is at the bottom and that message is newer than both the
 * service's mark and the last report, with one request in flight at a time.
 * The service may keep a newer mark than the one reported (the newest message
 * was deleted, or the list is a jump whose context ends before the mark); a
 * failed report is not repeated until a newer message is listed.
 */
export class ReadMarker {
  private acknowledged: Mark | null;
  private reported: Mark | null = null;
  private inFlight = false;
  private atBottom = false;
  private closed = false;

  constructor(private readonly channelId: string) {
    const read = useReadStateStore.getState();
    read.clearCount(channelId);
    const id = read.lastReadMessageId[channelId];
    this.acknowledged = id ? { id, at: read.lastReadAt[channelId] ?? null } : null;
  }

  /** Reports the scroll position; an empty loaded list counts as at the bottom. */
  setAtBottom(atBottom: boolean): void {
    this.atBottom = atBottom;
    useReadStateStore.getState().setViewportState(this.channelId, atBottom);
    this.update();
  }

  /** Call whenever the list or the scroll position changed. */
  update(): void {
    if (this.closed || !this.atBottom || this.inFlight) return;
    const list = useChannelMessageStore.getState().messages[this.channelId] ?? [];
    const last = list[list.length - 1];
    if (!last || !isAfter(last, this.acknowledged, list) || !isAfter(last, this.reported, list)) return;
    this.inFlight = true;
    this.reported = { id: last.id, at: last.createdAt ?? null };
    void messageApi
      .updateReadState(this.channelId, last.id)
      .then((state) => {
        if (!state || typeof state !== "object") return;
        useReadStateStore.getState().applySnapshot({ ...state, channelId: this.channelId });
        const id = state.lastReadMessageId ?? last.id;
        this.acknowledged = { id, at: state.lastReadAt ?? (id === last.id ? (last.createdAt ?? null) : null) };
      })
      .catch(() => undefined)
      .finally(() => {
        this.inFlight = false;
        this.update();
      });
  }

  close(): void {
    this.closed = true;
    useReadStateStore.getState().setViewportState(null, false);
  }
}
