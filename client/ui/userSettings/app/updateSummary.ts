import type { AppUpdateInfo } from "../../../core/host/types";

/**
 * What the settings say about a found release: its publication date and its
 * notes, joined by a blank; the fallback when both are missing.
 */
export function updateSummary(
  info: Pick<AppUpdateInfo, "notes" | "pubDate">,
  published: (date: string) => string,
  fallback: string,
): string {
  const parts: string[] = [];
  const date = info.pubDate ? new Date(info.pubDate) : null;
  if (date && !Number.isNaN(date.getTime())) parts.push(published(info.pubDate!));
  const notes = (info.notes ?? "").trim();
  if (notes !== "") parts.push(notes);
  return parts.length === 0 ? fallback : parts.join(" ");
}
