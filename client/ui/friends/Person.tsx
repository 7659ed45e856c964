import { PRESENCE_COLORS } from "../../core/presence/presenceStore";
import type { Presence } from "../../core/records/types";
import { useT } from "../i18n";

/** A round picture, or the first letter of the name (or the given text) in its place. */
export function SocialAvatar({ url, name, text, status, size = "md" }: { url?: string | null; name: string; text?: string; status?: Presence | null; size?: "sm" | "md" | "lg" }) {
  return (
    <span className={`social-avatar is-${size}`} aria-hidden="true">
      {url ? <img src={url} alt="" draggable={false} /> : <span className="social-avatar-text">{text ?? (name.trim()[0] ?? "?").toLocaleUpperCase()}</span>}
      {status && <span className="social-presence-dot" style={{ background: PRESENCE_COLORS[status] }} />}
    </span>
  );
}

/** The presence word in its colour. */
export function PresenceLabel({ status }: { status: Presence }) {
  const t = useT();
  return (
    <span className="social-presence-label" style={{ color: PRESENCE_COLORS[status] }}>
      {t(`presence.${status}`)}
    </span>
  );
}
