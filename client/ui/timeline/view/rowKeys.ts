/**
 * Keyboard movement through the rendered rows of a message list: the list
 * itself is one Tab stop, the arrow keys walk its rows (a row shows its
 * actions while focus is inside it), Home and End jump to the first and last
 * rendered rows, and Tab from a row goes on into that row's own controls.
 */
const ROW = ".message-row";

function rowsOf(list: HTMLElement): HTMLElement[] {
  return [...list.querySelectorAll<HTMLElement>(ROW)];
}

/** The row to focus for `key`, or null when the key is not a row movement here. */
export function nextRow(list: HTMLElement, from: Element | null, key: string): HTMLElement | null {
  const rows = rowsOf(list);
  if (rows.length === 0) return null;
  const current = from instanceof HTMLElement ? rows.indexOf(from) : -1;
  switch (key) {
    case "ArrowUp":
      return current < 0 ? rows[rows.length - 1]! : rows[Math.max(0, current - 1)]!;
    case "ArrowDown":
      return current < 0 ? rows[rows.length - 1]! : rows[Math.min(rows.length - 1, current + 1)]!;
    case "Home":
      return rows[0]!;
    case "End":
      return rows[rows.length - 1]!;
    default:
      return null;
  }
}

/** Key handler for the list element: moves between rows when the list or a row itself has focus. */
export function onRowListKeyDown(e: React.KeyboardEvent<HTMLElement>): void {
  if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
  const list = e.currentTarget;
  const target = e.target as HTMLElement;
  // Keys typed into a field or pressed on a control of a row stay theirs.
  if (target !== list && !target.matches(ROW)) return;
  const row = nextRow(list, target === list ? null : target, e.key);
  if (!row) return;
  e.preventDefault();
  row.focus();
  // Rendered rows outside the viewport are brought in gently, so the virtual range follows.
  row.scrollIntoView({ block: "nearest" });
}

/** Left and right arrows move along a toolbar's buttons; Escape goes back to the row. */
export function onToolbarKeyDown(e: React.KeyboardEvent<HTMLElement>): void {
  const bar = e.currentTarget;
  const buttons = [...bar.querySelectorAll<HTMLButtonElement>("button:not([disabled])")];
  const at = buttons.indexOf(e.target as HTMLButtonElement);
  if (at < 0) return;
  let next: HTMLElement | null = null;
  if (e.key === "ArrowRight") next = buttons[(at + 1) % buttons.length]!;
  else if (e.key === "ArrowLeft") next = buttons[(at - 1 + buttons.length) % buttons.length]!;
  else if (e.key === "Escape") next = bar.closest<HTMLElement>(ROW);
  if (!next) return;
  e.preventDefault();
  e.stopPropagation();
  next.focus();
}
