/** The Vesmoro mark: a core with two crossing orbits. */
export function BrandMark({ className }: { className?: string }) {
  return (
    <svg className={className} viewBox="0 0 32 32" width="20" height="20" aria-hidden="true" focusable="false">
      <ellipse cx="16" cy="16" rx="13" ry="5.5" transform="rotate(-28 16 16)" fill="none" stroke="currentColor" strokeWidth="1.8" />
      <ellipse cx="16" cy="16" rx="13" ry="5.5" transform="rotate(32 16 16)" fill="none" stroke="currentColor" strokeWidth="1.8" opacity="0.7" />
      <circle cx="16" cy="16" r="4.2" fill="currentColor" />
    </svg>
  );
}
