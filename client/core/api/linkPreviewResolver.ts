import { firstLink } from "../records/content";
import type { LinkPreview } from "../records/types";
import { linkPreviewApi } from "./socialApi";

export const LINK_PREVIEW_DELAY_MS = 350;

/** `resolving` is true only while the first link's preview is being fetched. */
export type PreviewState = { url: string; preview: LinkPreview | null; suppressed: boolean; resolving: boolean } | null;

/** An answer with nothing to show (no body, or no title, text, site or image) counts as no preview. */
function usable(preview: LinkPreview | null | undefined): LinkPreview | null {
  if (!preview || typeof preview !== "object") return null;
  const said = [preview.title, preview.description, preview.siteName, preview.imageUrl].some((v) => typeof v === "string" && v.trim() !== "");
  return said ? preview : null;
}

/**
 * The composer's preview of its first link: resolved 350 ms after that link
 * last changed; a change or closing cancels what is pending; a dismissed link
 * is not resolved again while it stays the first link. A failed or empty
 * answer ends the loading state and shows nothing.
 */
export class LinkPreviewResolver {
  private state: PreviewState = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private generation = 0;

  constructor(private readonly onChange: (state: PreviewState) => void) {}

  setText(text: string): void {
    const url = firstLink(text);
    if (url === (this.state?.url ?? null)) return;
    this.cancel();
    this.state = url === null ? null : { url, preview: null, suppressed: false, resolving: true };
    this.onChange(this.state);
    if (url === null) return;
    const generation = this.generation;
    this.timer = setTimeout(() => {
      this.timer = null;
      const settle = (preview: LinkPreview | null) => {
        if (generation !== this.generation || this.state?.url !== url || this.state.suppressed) return;
        this.state = { ...this.state, preview, resolving: false };
        this.onChange(this.state);
      };
      void linkPreviewApi.resolve(url).then(
        (preview) => settle(usable(preview)),
        () => settle(null),
      );
    }, LINK_PREVIEW_DELAY_MS);
  }

  dismiss(): void {
    if (!this.state) return;
    this.cancel();
    this.state = { url: this.state.url, preview: null, suppressed: true, resolving: false };
    this.onChange(this.state);
  }

  /** The send body's preview fields for the current state. */
  sendFields(): { linkPreview?: LinkPreview; suppressLinkPreview?: boolean } {
    if (this.state?.suppressed) return { suppressLinkPreview: true };
    return this.state?.preview ? { linkPreview: this.state.preview } : {};
  }

  close(): void {
    this.cancel();
    this.state = null;
  }

  private cancel(): void {
    this.generation += 1;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
