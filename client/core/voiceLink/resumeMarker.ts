/** The voice room to rejoin after the client reloads, kept in the window's session storage. */
export const RESUME_KEY = "vesmoro.voice.resume";

export interface ResumeMarker {
  scope: "channel" | "conversation";
  roomId: string;
  serverId: string | null;
}

/** The stored marker, or null when it is missing or unreadable in any part that matters. */
export function readResumeMarker(storage: Pick<Storage, "getItem"> = sessionStorage): ResumeMarker | null {
  try {
    const raw: unknown = JSON.parse(storage.getItem(RESUME_KEY) ?? "null");
    if (typeof raw !== "object" || raw === null) return null;
    const { scope, roomId, serverId } = raw as Record<string, unknown>;
    if (scope !== "channel" && scope !== "conversation") return null;
    if (typeof roomId !== "string" || roomId.trim() === "") return null;
    return { scope, roomId, serverId: typeof serverId === "string" && serverId !== "" ? serverId : null };
  } catch {
    return null;
  }
}

/** Storage errors are ignored: losing the marker only loses the rejoin after a reload. */
export function writeResumeMarker(marker: ResumeMarker, storage: Pick<Storage, "setItem"> = sessionStorage): void {
  try {
    storage.setItem(RESUME_KEY, JSON.stringify(marker));
  } catch {
    // ignored on purpose
  }
}

export function removeResumeMarker(storage: Pick<Storage, "removeItem"> = sessionStorage): void {
  try {
    storage.removeItem(RESUME_KEY);
  } catch {
    // ignored on purpose
  }
}
