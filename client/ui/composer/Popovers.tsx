import { useEffect, useRef, type ReactNode } from "react";
import { useT } from "../i18n";
import { PICKER_EMOJI } from "./emoji";

/** A popover that closes on a press outside it (its toggle button included in `inside`) or on Escape. */
function Popover({ onClose, className, children, label }: { onClose(): void; className: string; children: ReactNode; label: string }) {
  const ref = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node | null;
      const anchor = ref.current?.parentElement;
      if (target && anchor && !anchor.contains(target)) close.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") close.current();
    };
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, []);
  return (
    <div ref={ref} className={`composer-popover ${className}`} role="menu" aria-label={label}>
      {children}
    </div>
  );
}

interface AddMenuProps {
  attachmentCount: number;
  onUpload(): void;
  onPoll(): void;
  onClose(): void;
}

export function AddMenu({ attachmentCount, onUpload, onPoll, onClose }: AddMenuProps) {
  const t = useT();
  return (
    <Popover onClose={onClose} className="composer-add-menu" label={t("chat.composer.menuOpen")}>
      <button type="button" role="menuitem" className="composer-menu-item" disabled={attachmentCount >= 5} onClick={onUpload}>
        <span aria-hidden="true">⇪</span>
        {t("chat.composer.uploadFile")}
      </button>
      <button type="button" role="menuitem" className="composer-menu-item" disabled={attachmentCount > 0} onClick={onPoll}>
        <span aria-hidden="true">▤</span>
        {t("chat.poll.composer.openButton")}
      </button>
    </Popover>
  );
}

export function EmojiPicker({ onPick, onClose }: { onPick(emoji: string): void; onClose(): void }) {
  const t = useT();
  return (
    <Popover onClose={onClose} className="composer-emoji-picker" label={t("chat.emoji")}>
      <div className="composer-emoji-grid">
        {PICKER_EMOJI.map((emoji) => (
          <button
            key={emoji}
            type="button"
            role="menuitem"
            className="composer-emoji"
            aria-label={emoji}
            // The editor keeps its caret: the press must not take focus.
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => onPick(emoji)}
          >
            {emoji}
          </button>
        ))}
      </div>
    </Popover>
  );
}
