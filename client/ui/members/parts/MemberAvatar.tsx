import type { Presence } from "../../../core/records/types";
import { useT } from "../../i18n";

/** Picture, else the label's initial, with the presence dot titled by the presence's name. */
export function MemberAvatar({ url, name, status, size = "small" }: { url: string | null; name: string; status?: Presence; size?: "small" | "large" }) {
  const t = useT();
  return (
    <span className={`member-avatar is-${size}`}>
      {url ? <img src={url} alt="" draggable={false} /> : <span aria-hidden="true">{name.trim().charAt(0).toLocaleUpperCase() || "?"}</span>}
      {status && <span className={`presence-dot is-${status}`} title={t(`presence.${status}`)} />}
    </span>
  );
}
