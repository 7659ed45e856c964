import type { Server } from "../../core/records/types";

/** First letters of the first two words, upper case. */
export function serverInitials(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map((w) => [...w][0] ?? "")
    .join("")
    .toLocaleUpperCase();
}

/** The server's icon, else its initials. */
export function ServerGlyph({ server, className }: { server: Server; className?: string }) {
  return server.iconUrl ? (
    <img className={className ? `${className} is-image` : "is-image"} src={server.iconUrl} alt="" draggable={false} />
  ) : (
    // The initials are a picture of the name (drawn from the attribute), so the button's name stays the server's name.
    <span className={className ? `${className} is-initials` : "is-initials"} data-initials={serverInitials(server.name)} aria-hidden="true" />
  );
}
