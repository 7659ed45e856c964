import { useState } from "react";
import type { Message, Reaction } from "../../../core/records/types";
import { useT } from "../../i18n";
import { useTimelineScope, useTimelineUi } from "../view/timelineUi";
import { reactionName, reactionTarget, toggleReaction } from "./reactions";

export function ReactionGlyph({ reaction }: { reaction: Pick<Reaction, "kind" | "unicodeEmoji" | "customEmoji" | "key"> }) {
  if (reaction.kind === "custom" && reaction.customEmoji) {
    return <img className="reaction-custom" src={reaction.customEmoji.imageUrl} alt={reaction.customEmoji.name} draggable={false} />;
  }
  return <span className="reaction-emoji">{reaction.unicodeEmoji ?? reaction.key}</span>;
}

/** Pills of the reactions with a count above 0; the add button only once some exist. */
export function ReactionTray({ message }: { message: Message }) {
  const t = useT();
  const scope = useTimelineScope();
  const openPicker = useTimelineUi((s) => s.openPicker);
  const openDialog = useTimelineUi((s) => s.openDialog);
  const [running, setRunning] = useState<ReadonlySet<string>>(new Set());
  const shown = message.reactions.filter((r) => r.count > 0);
  const toggle = async (r: Reaction) => {
    setRunning((s) => new Set(s).add(r.key));
    await toggleReaction(scope.target, message.id, message.reactions, reactionTarget(r), r.customEmoji);
    setRunning((s) => {
      const next = new Set(s);
      next.delete(r.key);
      return next;
    });
  };
  return (
    <div className="message-reaction-tray">
      {shown.map((r) => {
        const name = reactionName(r);
        return (
          <span key={r.key} className={`reaction-pill${r.reactedByCurrentUser ? " is-current-user" : ""}`}>
            <button
              type="button"
              className="reaction-pill-toggle"
              aria-label={t("chat.reactionTray.pillAria", { emoji: name, count: r.count })}
              aria-pressed={r.reactedByCurrentUser}
              disabled={!scope.canReact || running.has(r.key)}
              onClick={() => void toggle(r)}
            >
              <ReactionGlyph reaction={r} />
              <span className="reaction-count">{r.count}</span>
            </button>
            <button
              type="button"
              className="reaction-pill-details"
              aria-label={t("chat.reactionTray.detailsAria", { emoji: name })}
              title={t("chat.reactionTray.detailsTitle")}
              onClick={() => openDialog({ kind: "reactionDetails", message, reaction: r })}
            >
              ⋯
            </button>
          </span>
        );
      })}
      {scope.canReact && shown.length > 0 && (
        <button
          type="button"
          className="reaction-add"
          aria-label={t("chat.reactionTray.add")}
          onClick={(e) => openPicker(message.id, e.currentTarget.getBoundingClientRect())}
        >
          ☺+
        </button>
      )}
    </div>
  );
}
