import { useCallback, useEffect, useRef, useState } from "react";

export const DRAG_THRESHOLD_PX = 6;

/** A drag in progress: what is dragged, what is under the pointer, and where the pointer is. */
export interface PointerDrag<I, T> {
  item: I;
  target: T | null;
  x: number;
  y: number;
}

/**
 * Pointer-driven dragging shared by the tree's rows and the voice occupants:
 * a press records the item, 6 px of movement with the button held starts the
 * drag, release over a target drops; release elsewhere, a cancelled pointer,
 * window blur or a move without the button ends it with no change. A click
 * that ends a drag does not also select.
 */
export function usePointerDrag<I, T>(
  bodyClass: string,
  targetAt: (element: Element | null, item: I) => T | null,
  onDrop: (item: I, target: T) => void,
) {
  const pending = useRef<{ x: number; y: number; item: I } | null>(null);
  const dragRef = useRef<PointerDrag<I, T> | null>(null);
  const suppressClick = useRef(false);
  const [drag, setDrag] = useState<PointerDrag<I, T> | null>(null);
  const latest = useRef({ targetAt, onDrop });
  latest.current = { targetAt, onDrop };

  const update = useCallback(
    (next: PointerDrag<I, T> | null) => {
      dragRef.current = next;
      setDrag(next);
      document.body.classList.toggle(bodyClass, next !== null);
    },
    [bodyClass],
  );
  const end = useCallback(() => {
    pending.current = null;
    if (dragRef.current) update(null);
  }, [update]);

  useEffect(() => {
    const under = (e: PointerEvent, item: I) => latest.current.targetAt(document.elementFromPoint(e.clientX, e.clientY), item);
    const onMove = (e: PointerEvent) => {
      const start = pending.current;
      if (!start) return;
      if ((e.buttons & 1) === 0) return end();
      if (!dragRef.current && Math.hypot(e.clientX - start.x, e.clientY - start.y) < DRAG_THRESHOLD_PX) return;
      update({ item: start.item, target: under(e, start.item), x: e.clientX, y: e.clientY });
    };
    const onUp = (e: PointerEvent) => {
      const current = dragRef.current;
      pending.current = null;
      if (!current) return;
      suppressClick.current = true;
      setTimeout(() => (suppressClick.current = false), 0);
      const target = under(e, current.item);
      update(null);
      if (target !== null) latest.current.onDrop(current.item, target);
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", end);
    window.addEventListener("blur", end);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", end);
      window.removeEventListener("blur", end);
      document.body.classList.remove(bodyClass);
    };
  }, [bodyClass, end, update]);

  /** Records a primary-button press on an item; the drag starts only after the threshold. */
  const press = (e: React.PointerEvent, item: I) => {
    if (e.button !== 0) return;
    pending.current = { x: e.clientX, y: e.clientY, item };
  };
  /** True when this click ended a drag and must not select. */
  const swallowClick = () => suppressClick.current;
  return { drag, press, swallowClick };
}
