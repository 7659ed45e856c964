import { useEffect, useRef, type ReactNode, type RefObject } from "react";
import { giveFocusBack } from "../Dialog/Modal";

export interface MenuPosition {
  x: number;
  y: number;
}

/** Arrow keys, Home and End move between a menu's enabled items; true when the key was one of them. */
function moveAmongItems(menu: HTMLElement, key: string): boolean {
  const items = [...menu.querySelectorAll<HTMLElement>('[role="menuitem"]:not([disabled]), [role="menuitemcheckbox"]:not([disabled]), [role="menuitemradio"]:not([disabled])')];
  if (items.length === 0) return false;
  const at = items.indexOf(document.activeElement as HTMLElement);
  const next =
    key === "ArrowDown" ? items[(at + 1) % items.length] :
    key === "ArrowUp" ? items[(at - 1 + items.length) % items.length] :
    key === "Home" ? items[0] :
    key === "End" ? items[items.length - 1] :
    undefined;
  if (!next) return false;
  next.focus();
  return true;
}

/** A menu at the pointer, kept inside the window by the menu's own size allowance. */
export function clampMenu(x: number, y: number, allowanceX: number, allowanceY: number): MenuPosition {
  return {
    x: Math.max(0, Math.min(x, window.innerWidth - allowanceX)),
    y: Math.max(0, Math.min(y, window.innerHeight - allowanceY)),
  };
}

interface Props {
  at: MenuPosition;
  onClose(): void;
  className?: string;
  label?: string;
  /** The button that opened the menu: a press on it is left to its own toggle. */
  anchor?: RefObject<HTMLElement | null>;
  children: ReactNode;
}

/**
 * Closes on a press outside, resize, blur, any scroll or Escape. It is placed
 * with CSS variables so no inline style rule is needed beyond the two numbers.
 */
export function ContextMenu({ at, onClose, className, label, anchor, children }: Props) {
  const ref = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const close = () => closeRef.current();
    const onPress = (e: MouseEvent) => {
      const target = e.target as Node;
      if (!ref.current?.contains(target) && !anchor?.current?.contains(target)) close();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" || e.key === "Tab") {
        if (e.key === "Escape") e.preventDefault();
        e.stopPropagation();
        close();
        return;
      }
      if (ref.current && moveAmongItems(ref.current, e.key)) {
        e.preventDefault();
        e.stopPropagation();
      }
    };
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    window.addEventListener("mousedown", onPress, true);
    window.addEventListener("resize", close);
    window.addEventListener("blur", close);
    window.addEventListener("scroll", close, true);
    window.addEventListener("keydown", onKey, true);
    ref.current?.querySelector<HTMLElement>("button:not([disabled])")?.focus();
    return () => {
      window.removeEventListener("mousedown", onPress, true);
      window.removeEventListener("resize", close);
      window.removeEventListener("blur", close);
      window.removeEventListener("scroll", close, true);
      window.removeEventListener("keydown", onKey, true);
      // Focus goes back to what the menu was opened from, unless the chosen item moved it on.
      const at = document.activeElement;
      if (opener?.isConnected && (at === null || at === document.body || ref.current?.contains(at))) giveFocusBack(opener);
    };
  }, []);

  useEffect(() => {
    ref.current?.style.setProperty("--menu-x", `${at.x}px`);
    ref.current?.style.setProperty("--menu-y", `${at.y}px`);
  }, [at.x, at.y]);

  return (
    <div ref={ref} className={`context-menu${className ? ` ${className}` : ""}`} role="menu" aria-label={label}>
      {children}
    </div>
  );
}

export function MenuItem({ onSelect, danger, disabled, children }: { onSelect(): void; danger?: boolean; disabled?: boolean; children: ReactNode }) {
  return (
    <button type="button" role="menuitem" className={`context-menu-item${danger ? " is-danger" : ""}`} disabled={disabled} onClick={onSelect}>
      {children}
    </button>
  );
}

export function MenuSeparator() {
  return <div className="context-menu-separator" role="separator" />;
}

export function MenuSection({ label }: { label: string }) {
  return <div className="context-menu-section">{label}</div>;
}
