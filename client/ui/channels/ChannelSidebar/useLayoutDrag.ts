import type { DragItem, DropTarget } from "./layoutMove";
import { usePointerDrag, type PointerDrag } from "./usePointerDrag";

export { DRAG_THRESHOLD_PX } from "./usePointerDrag";

export type DragView = PointerDrag<DragItem, DropTarget>;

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

/** Dragging tree rows to a new place in the channel layout. */
export function useLayoutDrag(enabled: boolean, onDrop: (item: DragItem, target: DropTarget) => void) {
  const { drag, press, swallowClick } = usePointerDrag("is-channel-dragging", dropTargetAt, onDrop);
  const pressRow = (e: React.PointerEvent, item: DragItem) => {
    if (enabled) press(e, item);
  };
  return { drag, pressRow, swallowClick };
}
