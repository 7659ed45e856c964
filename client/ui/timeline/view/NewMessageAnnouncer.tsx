import { useEffect, useRef, useState } from "react";
import { useChannelMessageStore } from "../../../core/messages/channelMessageStore";
import { useT } from "../../i18n";
import { useMentionNames } from "../content/MessageText";
import { messageSummary } from "../model/summary";
import { useTimelineScope } from "./timelineUi";

/**
 * A polite live region that reads out a message someone else posts while the
 * channel is open. Only a new newest message counts: the first page, older
 * pages and one's own messages are not read out.
 */
export function NewMessageAnnouncer() {
  const t = useT();
  const { channelId, serverId, meId } = useTimelineScope();
  const names = useMentionNames(serverId);
  const newest = useChannelMessageStore((s) => {
    const list = s.messages[channelId];
    return list && list.length > 0 ? list[list.length - 1]! : null;
  });
  const seen = useRef<{ id: string; at: string } | null>(null);
  const [text, setText] = useState("");

  useEffect(() => {
    if (!newest) return;
    const before = seen.current;
    seen.current = { id: newest.id, at: newest.createdAt };
    if (before === null || before.id === newest.id || newest.createdAt <= before.at) return;
    if (newest.authorId === meId || newest.isDeleted) return;
    setText(t("chat.newMessageAnnounce", { author: newest.authorDisplayName, text: messageSummary(newest, 200, 240, names) }));
  }, [newest, meId, names, t]);

  return (
    <div className="visually-hidden" role="status" aria-live="polite" aria-atomic="true">
      {text}
    </div>
  );
}
