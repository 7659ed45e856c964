import type { LinkPreview } from "../../../core/records/types";
import { isGifMessage } from "../../../core/records/rules";
import { useT } from "../../i18n";
import { requestExternalLink } from "../../shell/ExternalLink/externalLinkStore";
import { embedFileName } from "../model/rows";
import { useTimelineUi } from "../view/timelineUi";
import { useImageSaveMenu } from "./ImageSaveMenu";

/** The card's site line: the preview's site name, else the host without "www.", else the fallback text. */
export function siteLabel(preview: Pick<LinkPreview, "siteName" | "url">, fallback: string): string {
  if (preview.siteName && preview.siteName.trim() !== "") return preview.siteName;
  try {
    const host = new URL(preview.url).hostname.replace(/^www\./i, "");
    if (host) return host;
  } catch {
    // An unparsable address has no host to show.
  }
  return fallback;
}

/** A preview shows as a picture alone for GIFs and for links straight to an image. */
export function isImageEmbed(preview: LinkPreview): boolean {
  return preview.imageUrl !== null && preview.imageUrl !== "" && (isGifMessage({ linkPreview: preview }) || preview.url === preview.imageUrl);
}

interface CardProps {
  preview: LinkPreview | null;
  /** The composer's form while the preview is being resolved. */
  loading?: boolean;
  onDismiss?(): void;
}

/** The link preview card; every field is shown as text, the image only as an image source. */
export function LinkPreviewCard({ preview, loading = false, onDismiss }: CardProps) {
  const t = useT();
  // The composer may hide the preview while it is still being resolved, too.
  const dismiss = onDismiss && (
    <button type="button" className="link-preview-dismiss" aria-label={t("chat.linkPreview.dismiss")} title={t("chat.linkPreview.dismiss")} onClick={onDismiss}>
      ×
    </button>
  );
  if (loading || !preview) {
    return (
      <div className="link-preview-card is-loading">
        <div className="link-preview-media" aria-hidden="true" />
        <div className="link-preview-text">
          <strong className="link-preview-title">{t("chat.linkPreview.loadingTitle")}</strong>
          <span className="link-preview-description">{t("chat.linkPreview.loadingBody")}</span>
        </div>
        {dismiss}
      </div>
    );
  }
  const site = siteLabel(preview, t("chat.linkPreview.fallbackSite"));
  const title = preview.title && preview.title.trim() !== "" ? preview.title : site;
  return (
    <div className="link-preview-card">
      <button type="button" className="link-preview-open" onClick={() => requestExternalLink(preview.url, title)}>
        <span className="link-preview-media">
          {preview.imageUrl ? <img src={preview.imageUrl} alt="" loading="lazy" draggable={false} /> : <span aria-hidden="true">🔗</span>}
        </span>
        <span className="link-preview-text">
          <span className="link-preview-site">{site}</span>
          <strong className="link-preview-title">{title}</strong>
          {preview.description && <span className="link-preview-description">{preview.description}</span>}
          <span className="link-preview-url">{preview.url}</span>
        </span>
      </button>
      {dismiss}
    </div>
  );
}

/** A GIF or a direct image link: the picture as a button that opens the viewer. */
export function ImageEmbed({ preview }: { preview: LinkPreview }) {
  const openDialog = useTimelineUi((s) => s.openDialog);
  const url = preview.imageUrl!;
  const saveName = embedFileName(url, preview.title);
  const title = preview.title ?? saveName;
  const saveMenu = useImageSaveMenu(async () => url, saveName);
  return (
    <>
      <button
        type="button"
        className="message-image-embed"
        onClick={() => openDialog({ kind: "image", url, resolve: null, name: title, size: null, saveName })}
        onContextMenu={saveMenu.onContextMenu}
      >
        <img src={url} alt={title} loading="lazy" draggable={false} />
      </button>
      {saveMenu.menu}
    </>
  );
}
