import { useCallback, useEffect, useRef, useState } from "react";
import type { DragItem, DropTarget } from "./layoutMove";

export const DRAG_THRESHOLD_PX = 6;

export interface DragView {
  item: DragItem;
  target: DropTarget | null;
  x: number;
  y: number;
}

/**
 * Reads the drop target under the pointer from the tree's data attributes:
 * slots and channel rows carry their own position, category rows and their
 * children area mean "at the end of this category".
 */
export function dropTargetAt(element: Element | null, item: DragItem): DropTarget | null {
  const host = element?.closest<HTMLElement>("[data-drop-kind]");
  if (!host) return null;
  const kind = host.dataset["dropKind"];
  const index = Number(host.dataset["dropIndex"] ?? "0");
  const categoryId = host.dataset["dropCategory"] ?? "";
  if (kind === "top") return { kind: "top", index };
  if (item.kind === "category") return null;
  if (kind === "category") return { kind: "category", categoryId, index };
  if (kind === "category-end") return { kind: "category", categoryId, index: Number.MAX_SAFE_INTEGER };
  return null;
}

/**
 * Pointer-driven dragging of tree rows: a press records the item, 6 px of
 * movement with the button held starts the drag, release over a target drops.
 * A click that ends a drag does not also select the row.
 */
export function useLayoutDrag(enabled: boolean, onDrop: (item: DragItem, target: DropTarget) => void) {
  const pending = useRef<{ x: number; y: number; item: DragItem } | null>(null);
  const suppressClick = useRef(false);
  const [drag, setDrag] = useState<DragView | null>(null);
  const dragRef = useRef<DragView | null>(null);
  const dropRef = useRef(onDrop);
  dropRef.current = onDrop;

  const update = (next: DragView | null) => {
    dragRef.current = next;
    setDrag(next);
    document.body.classList.toggle("is-channel-dragging", next !== null);
  };

  const end = useCallback(() => {
    pending.current = null;
    if (dragRef.current) update(null);
  }, []);

  useEffect(() => {
    const onMove = (e: PointerEvent) => {
      const start = pending.current;
      if (!start) return;
      if ((e.buttons & 1) === 0) {
        end();
        return;
      }
      const current = dragRef.current;
      if (!current && Math.hypot(e.clientX - start.x, e.clientY - start.y) < DRAG_THRESHOLD_PX) return;
      const target = dropTargetAt(document.elementFromPoint(e.clientX, e.clientY), start.item);
      update({ item: start.item, target, x: e.clientX, y: e.clientY });
    };
    const onUp = (e: PointerEvent) => {
      const current = dragRef.current;
      pending.current = null;
      if (!current) return;
      suppressClick.current = true;
      setTimeout(() => (suppressClick.current = false), 0);
      const target = dropTargetAt(document.elementFromPoint(e.clientX, e.clientY), current.item);
      update(null);
      if (target) dropRef.current(current.item, target);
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
      document.body.classList.remove("is-channel-dragging");
    };
  }, [end]);

  const pressRow = (e: React.PointerEvent, item: DragItem) => {
    if (!enabled || e.button !== 0) return;
    pending.current = { x: e.clientX, y: e.clientY, item };
  };
  /** True when this click ended a drag and must not select. */
  const swallowClick = () => suppressClick.current;
  return { drag, pressRow, swallowClick };
}
