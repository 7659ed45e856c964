/** Line icons of the message actions; drawn here so they look the same on every system font. */
const PATHS = {
  reply: "M9 14 4 9l5-5M4 9h10a6 6 0 0 1 6 6v3",
  pin: "M12 17v5M8 3h8l-1 6 3 4H6l3-4-1-6z",
  react: "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM8.5 14a4 4 0 0 0 7 0M9 9.5h.01M15 9.5h.01",
  forward: "M15 14l5-5-5-5M20 9H10a6 6 0 0 0-6 6v3",
  report: "M5 21V4h11l-1.5 4L16 12H5",
  edit: "M4 20h4L19 9l-4-4L4 16v4zM14 6l4 4",
  delete: "M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3",
} as const;

export type ActionIcon = keyof typeof PATHS;

export function Icon({ name }: { name: ActionIcon }) {
  return (
    <svg className="action-icon" viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round">
      <path d={PATHS[name]} />
    </svg>
  );
}
