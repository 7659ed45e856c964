import { messageApi } from "../api/messageApi";
import { useReadStateStore } from "../readState/readStateStore";
import { useChannelMessageStore } from "./channelMessageStore";

/** Distance from the end under which the timeline counts as at the bottom. */
export const AT_BOTTOM_PX = 120;

/**
 * The read marker of one open timeline: it acknowledges the last listed
 * message whenever the view is at the bottom, with one request in flight at
 * a time and a follow-up when newer messages came meanwhile.
 */
export class ReadMarker {
  private acknowledged: string | null;
  private inFlight: string | null = null;
  private atBottom = false;
  private closed = false;

  constructor(private readonly channelId: string) {
    useReadStateStore.getState().clearCount(channelId);
    this.acknowledged = useReadStateStore.getState().lastReadMessageId[channelId] ?? null;
  }

  /** Reports the scroll position; an empty loaded list counts as at the bottom. */
  setAtBottom(atBottom: boolean): void {
    this.atBottom = atBottom;
    useReadStateStore.getState().setViewportState(this.channelId, atBottom);
    this.update();
  }

  /** Call whenever the list or the scroll position changed. */
  update(): void {
    if (this.closed || !this.atBottom || this.inFlight !== null) return;
    const list = useChannelMessageStore.getState().messages[this.channelId] ?? [];
    const lastId = list[list.length - 1]?.id;
    if (!lastId || lastId === this.acknowledged) return;
    this.inFlight = lastId;
    void messageApi
      .updateReadState(this.channelId, lastId)
      .then((state) => {
        if (state && typeof state === "object") {
          useReadStateStore.getState().applySnapshot({ ...state, channelId: this.channelId });
          this.acknowledged = state.lastReadMessageId ?? lastId;
        }
      })
      .catch(() => undefined)
      .finally(() => {
        this.inFlight = null;
        this.update();
      });
  }

  close(): void {
    this.closed = true;
    useReadStateStore.getState().setViewportState(null, false);
  }
}
