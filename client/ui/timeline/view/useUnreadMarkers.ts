import { useEffect, useState } from "react";
import { parseTime } from "../../../core/records/read";
import { useReadStateStore } from "../../../core/readState/readStateStore";

export interface UnreadMarkers {
  at: number | null;
  id: string | null;
}

function read(channelId: string): UnreadMarkers {
  const s = useReadStateStore.getState();
  return { at: parseTime(s.firstUnreadAt[channelId] ?? null), id: s.firstUnreadMessageId[channelId] ?? null };
}

/**
 * The first-unread markers as they were when the channel opened. Reporting
 * the read position clears them in the store at once; the divider stays
 * where it was until the user leaves the channel, and new markers that arrive
 * while none are held (messages while scrolled up) are taken on.
 */
export function useUnreadMarkers(channelId: string): UnreadMarkers {
  const [markers, setMarkers] = useState<UnreadMarkers>(() => read(channelId));
  useEffect(() => {
    setMarkers(read(channelId));
    return useReadStateStore.subscribe(() => {
      const now = read(channelId);
      setMarkers((held) => (held.at === null && held.id === null && (now.at !== null || now.id !== null) ? now : held));
    });
  }, [channelId]);
  return markers;
}
