import { useEffect, useRef, useState } from "react";
import { serverApi } from "../../../core/api/serverApi";
import { userApi } from "../../../core/api/socialApi";
import type { CustomEmoji, CustomEmojiRef } from "../../../core/records/types";
import { useT } from "../../i18n";
import { giveFocusBack, keepTabInside } from "../../shell/Dialog/Modal";
import { useScopeMessage, useTimelineScope, useTimelineUi } from "../view/timelineUi";
import { REACTION_EMOJI, toggleReaction } from "./reactions";

// Emoji are loaded once per server (or once for the user's own, in conversations), on the picker's first open there.
const emojiCache = new Map<string, Promise<CustomEmoji[]>>();
function pickerEmojis(serverId: string): Promise<CustomEmoji[]> {
  let found = emojiCache.get(serverId);
  if (!found) {
    found = (serverId === "" ? userApi.getEmojis() : serverApi.getEmojis(serverId)).catch(() => {
      emojiCache.delete(serverId);
      return [];
    });
    emojiCache.set(serverId, found);
  }
  return found;
}

/** The picker of the row named in the timeline's view state, placed by the button it came from. */
export function ReactionPicker() {
  const t = useT();
  const scope = useTimelineScope();
  const picker = useTimelineUi((s) => s.picker);
  const close = useTimelineUi((s) => s.closePicker);
  const message = useScopeMessage(scope.target, picker?.messageId ?? null);
  const [emojis, setEmojis] = useState<CustomEmoji[] | null>(null);
  const ref = useRef<HTMLDivElement>(null);

  // The picker takes the focus while open and gives it back to what opened it.
  useEffect(() => {
    if (!picker) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    ref.current?.querySelector<HTMLElement>(".reaction-picker-grid button")?.focus();
    return () => {
      if (opener?.isConnected && (document.activeElement === null || document.activeElement === document.body)) giveFocusBack(opener);
    };
  }, [picker]);

  useEffect(() => {
    if (!picker) return;
    let live = true;
    void pickerEmojis(scope.serverId).then((list) => live && setEmojis(list));
    const onPress = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) close();
    };
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && close();
    document.addEventListener("mousedown", onPress);
    document.addEventListener("keydown", onKey);
    return () => {
      live = false;
      document.removeEventListener("mousedown", onPress);
      document.removeEventListener("keydown", onKey);
    };
  }, [picker, scope.serverId, close]);

  if (!picker || !message) return null;
  const pick = (target: { unicodeEmoji: string } | { customEmojiId: string }, emoji: CustomEmojiRef | null = null) => {
    close();
    void toggleReaction(scope.target, message.id, message.reactions, target, emoji);
  };
  const top = Math.max(8, Math.min(picker.anchor.bottom + 6, window.innerHeight - 420));
  const left = Math.max(8, Math.min(picker.anchor.right - 320, window.innerWidth - 340));
  return (
    <div ref={ref} className="reaction-picker-popover" role="dialog" aria-label={t("chat.reactionPicker.title")} style={{ top, left }} onKeyDown={(e) => ref.current && keepTabInside(e, ref.current)}>
      <div className="reaction-picker-head">
        <div>
          <strong>{t("chat.reactionPicker.title")}</strong>
          <p>{t("chat.reactionPicker.subtitle")}</p>
        </div>
        <button type="button" className="icon-button" aria-label={t("common.close")} onClick={close}>
          ×
        </button>
      </div>
      <p className="reaction-picker-section">{t("chat.reactionPicker.unicodeTitle")}</p>
      <div className="reaction-picker-grid" aria-label={t("chat.reactionPicker.unicodeAria")}>
        {REACTION_EMOJI.map((e) => (
          <button key={e} type="button" aria-label={t("chat.reactionPicker.pickEmoji", { emoji: e })} onClick={() => pick({ unicodeEmoji: e })}>
            {e}
          </button>
        ))}
      </div>
      <p className="reaction-picker-section">{t("chat.reactionPicker.customTitle")}</p>
      {emojis === null ? (
        <p className="reaction-picker-note">{t("chat.reactionPicker.loading")}</p>
      ) : emojis.length === 0 ? (
        <p className="reaction-picker-note">{t("chat.reactionPicker.empty")}</p>
      ) : (
        <div className="reaction-picker-grid is-custom" aria-label={t("chat.reactionPicker.customAria")}>
          {emojis.map((e) => (
            <button
              key={e.id}
              type="button"
              title={e.sourceServerName ? `${e.name} · ${e.sourceServerName}` : e.name}
              aria-label={t("chat.reactionPicker.pickEmoji", { emoji: e.name })}
              onClick={() => pick({ customEmojiId: e.id }, { id: e.id, name: e.name, imageUrl: e.imageUrl })}
            >
              <img src={e.imageUrl} alt="" draggable={false} />
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
