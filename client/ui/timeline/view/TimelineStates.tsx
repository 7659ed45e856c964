import { useT } from "../../i18n";

// Name bar widths and text lines of the five placeholder rows.
const SKELETON: readonly { name: number; lines: readonly number[] }[] = [
  { name: 58, lines: [82, 46] },
  { name: 44, lines: [64] },
  { name: 72, lines: [91, 73, 38] },
  { name: 51, lines: [57] },
  { name: 66, lines: [88, 42] },
];

export function TimelineSkeleton() {
  return (
    <div className="timeline-skeleton" aria-busy="true">
      {SKELETON.map((row, i) => (
        <div key={i} className="timeline-skeleton-row">
          <span className="timeline-skeleton-avatar" />
          <div className="timeline-skeleton-main">
            <span className="timeline-skeleton-bar is-name" style={{ width: row.name }} />
            {row.lines.map((w, j) => (
              <span key={j} className="timeline-skeleton-bar" style={{ width: `${w}%` }} />
            ))}
          </div>
        </div>
      ))}
    </div>
  );
}

export function TimelineEmpty() {
  const t = useT();
  return (
    <div className="timeline-empty">
      <div className="timeline-empty-card">
        <p className="kicker">{t("chat.empty.kicker")}</p>
        <h2>{t("chat.empty.title")}</h2>
        <p>{t("chat.empty.body")}</p>
      </div>
    </div>
  );
}
