import { useCallback, useRef, type MouseEvent } from "react";

/** How far the pointer must travel on either axis before a press becomes a window drag. */
export const DRAG_THRESHOLD_PX = 4;

/**
 * Turns a primary-button press followed by a real movement into a native
 * window drag. Starting the drag at the press itself would swallow
 * double-clicks, so we wait for the pointer to move.
 */
export function useWindowDrag(startDragging: () => void) {
  const origin = useRef<{ x: number; y: number } | null>(null);

  const onMouseDown = useCallback((event: MouseEvent) => {
    origin.current = event.button === 0 ? { x: event.clientX, y: event.clientY } : null;
  }, []);

  const onMouseMove = useCallback(
    (event: MouseEvent) => {
      const start = origin.current;
      if (!start) return;
      if ((event.buttons & 1) === 0) {
        origin.current = null;
        return;
      }
      const dx = Math.abs(event.clientX - start.x);
      const dy = Math.abs(event.clientY - start.y);
      if (dx >= DRAG_THRESHOLD_PX || dy >= DRAG_THRESHOLD_PX) {
        origin.current = null;
        startDragging();
      }
    },
    [startDragging],
  );

  const cancel = useCallback(() => {
    origin.current = null;
  }, []);

  return { onMouseDown, onMouseMove, onMouseUp: cancel, onMouseLeave: cancel };
}
