import { useEffect, useState } from "react";
import { useT } from "../../i18n";
import { formatFileSize } from "../model/rows";
import { saveFileFrom } from "../content/saveFile";
import type { TimelineDialog } from "../view/timelineUi";

type ImageDialog = Extract<TimelineDialog, { kind: "image" }>;

/** Full-window image view; the page behind does not scroll while it is open. */
export function ImageViewer({ image, onClose }: { image: ImageDialog; onClose(): void }) {
  const t = useT();
  const [url, setUrl] = useState<string | null>(image.url);
  useEffect(() => {
    let live = true;
    if (image.resolve) void image.resolve().then((u) => live && setUrl(u)).catch(() => undefined);
    const overflow = document.body.style.overflow;
    document.body.style.overflow = "hidden";
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    document.addEventListener("keydown", onKey);
    return () => {
      live = false;
      document.body.style.overflow = overflow;
      document.removeEventListener("keydown", onKey);
    };
  }, [image, onClose]);
  const save = () => void saveFileFrom(async () => url ?? (image.resolve ? image.resolve() : image.url ?? ""), image.saveName);
  return (
    <div className="image-preview-backdrop" role="dialog" aria-modal="true" aria-label={t("chat.imagePreviewDialogAria")} onClick={onClose}>
      <div className="image-preview-toolbar" onClick={(e) => e.stopPropagation()}>
        <span className="image-preview-name">{image.name}</span>
        {image.size !== null && <span className="image-preview-size">{formatFileSize(image.size)}</span>}
        <button type="button" className="button is-ghost is-small" onClick={save}>
          {t("common.save")}
        </button>
        <button type="button" className="icon-button" aria-label={t("chat.imagePreviewClose")} title={t("chat.imagePreviewClose")} onClick={onClose}>
          ×
        </button>
      </div>
      {url ? (
        <img className="image-preview-image" src={url} alt={image.name} draggable={false} onClick={(e) => e.stopPropagation()} />
      ) : (
        <p className="image-preview-loading">{t("chat.imageLoading")}</p>
      )}
    </div>
  );
}
