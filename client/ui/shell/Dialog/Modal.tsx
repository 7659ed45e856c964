import { useEffect, useRef, type ReactNode } from "react";

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled])",
  "textarea:not([disabled])",
  "select:not([disabled])",
  "[tabindex]:not([tabindex='-1'])",
].join(",");

/** The dialog's focusable elements in document order, hidden ones skipped. */
export function focusableWithin(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => !el.hidden && el.closest("[hidden]") === null && el.getAttribute("aria-hidden") !== "true",
  );
}

/**
 * Focuses `el` again after a dialog or popover closes. A control that shows
 * only while its group holds the focus (a message row's actions) is reached
 * through that group.
 */
export function giveFocusBack(el: HTMLElement): void {
  el.focus();
  if (document.activeElement === el) return;
  const holder = el.parentElement?.closest<HTMLElement>("[tabindex]");
  if (!holder) return;
  holder.focus();
  el.focus();
}

/** Tab and Shift+Tab cycle within `root` (dialogs and popovers that hold the focus). */
export function keepTabInside(e: { key: string; shiftKey: boolean; preventDefault(): void }, root: HTMLElement): void {
  if (e.key !== "Tab") return;
  const items = focusableWithin(root);
  if (items.length === 0) {
    e.preventDefault();
    return;
  }
  const first = items[0]!;
  const last = items[items.length - 1]!;
  const at = document.activeElement;
  if (e.shiftKey && (at === first || !root.contains(at))) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && (at === last || !root.contains(at))) {
    e.preventDefault();
    first.focus();
  }
}

interface ModalProps {
  onClose(): void;
  /** False keeps the dialog open on a backdrop click (for example while a request runs). */
  closeOnBackdrop?: boolean;
  className?: string;
  labelledBy?: string;
  children: ReactNode;
}

/**
 * Every dialog of the app: focus moves in on open and back on close, Tab
 * stays inside, Escape closes without reaching other handlers, and a click
 * on the backdrop closes unless the dialog says otherwise.
 */
export function Modal({ onClose, closeOnBackdrop = true, className, labelledBy, children }: ModalProps) {
  const ref = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const root = ref.current;
    if (root) (focusableWithin(root)[0] ?? root).focus();
    return () => {
      if (previous && previous.isConnected) giveFocusBack(previous);
    };
  }, []);

  const onKeyDown = (e: React.KeyboardEvent<HTMLDivElement>) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      e.nativeEvent.stopImmediatePropagation();
      closeRef.current();
      return;
    }
    if (ref.current) keepTabInside(e, ref.current);
  };

  return (
    <div
      className="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && closeOnBackdrop) closeRef.current();
      }}
    >
      <div
        ref={ref}
        className={`modal-card${className ? ` ${className}` : ""}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        {children}
      </div>
    </div>
  );
}
