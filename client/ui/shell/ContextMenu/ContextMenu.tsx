import { useEffect, useRef, type ReactNode, type RefObject } from "react";

export interface MenuPosition {
  x: number;
  y: number;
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
      if (e.key === "Escape") {
        e.stopPropagation();
        close();
      }
    };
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
