import { useEffect, useState } from "react";
import { messageApi } from "../../../core/api/messageApi";
import { hostBridge } from "../../../core/host";
import type { Attachment } from "../../../core/records/types";
import { useT } from "../../i18n";
import { useTimelineUi } from "../view/timelineUi";
import { formatFileSize } from "../model/rows";
import { useImageSaveMenu } from "./ImageSaveMenu";
import { saveFileFrom } from "./saveFile";

export type AttachmentKind = "audio" | "image" | "file";

/** The service may leave `isImage` out; the content type then decides. */
export function attachmentKind(a: Attachment & { isImage?: boolean }): AttachmentKind {
  if (a.contentType.startsWith("audio/")) return "audio";
  if (a.isImage ?? a.contentType.startsWith("image/")) return "image";
  return "file";
}

/** The short-lived address of an attachment, falling back to the stored one. */
async function accessUrl(channelId: string, messageId: string, a: Attachment): Promise<string> {
  try {
    const answer = await messageApi.getAttachmentAccessUrl(channelId, messageId, a.id);
    if (answer && typeof answer.url === "string" && answer.url !== "") return answer.url;
  } catch {
    // The stored address still works where the storage is public.
  }
  return a.url;
}

/** The attachment's address once resolved; null until then. */
function useAccessUrl(channelId: string, messageId: string, attachment: Attachment): string | null {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void accessUrl(channelId, messageId, attachment).then((u) => live && setUrl(u));
    return () => {
      live = false;
    };
  }, [channelId, messageId, attachment]);
  return url;
}

function ImageAttachment({ channelId, messageId, attachment }: { channelId: string; messageId: string; attachment: Attachment }) {
  const t = useT();
  const openDialog = useTimelineUi((s) => s.openDialog);
  const url = useAccessUrl(channelId, messageId, attachment);
  const resolve = () => accessUrl(channelId, messageId, attachment);
  const open = () =>
    openDialog({ kind: "image", url, resolve, name: attachment.fileName, size: attachment.sizeBytes, saveName: attachment.fileName });
  const saveMenu = useImageSaveMenu(resolve, attachment.fileName);
  return (
    <>
      <button
        type="button"
        className="attachment-image"
        aria-label={t("chat.imagePreviewButtonAria", { name: attachment.fileName })}
        onClick={open}
        onContextMenu={saveMenu.onContextMenu}
      >
        {url ? <img src={url} alt={attachment.fileName} loading="lazy" draggable={false} /> : <span className="attachment-image-placeholder" />}
        <span className="attachment-caption">
          <span className="attachment-name">{attachment.fileName}</span>
          <span className="attachment-size">{formatFileSize(attachment.sizeBytes)}</span>
        </span>
      </button>
      {saveMenu.menu}
    </>
  );
}

function FileAttachment({ channelId, messageId, attachment }: { channelId: string; messageId: string; attachment: Attachment }) {
  const t = useT();
  const [saving, setSaving] = useState(false);
  const save = async () => {
    setSaving(true);
    await saveFileFrom(() => accessUrl(channelId, messageId, attachment), attachment.fileName);
    setSaving(false);
  };
  return (
    <div className="attachment-file">
      <span className="attachment-file-icon" aria-hidden="true">
        ▤
      </span>
      <span className="attachment-file-text">
        <span className="attachment-name">{attachment.fileName}</span>
        <span className="attachment-size">{formatFileSize(attachment.sizeBytes)}</span>
      </span>
      <button type="button" className="button is-ghost is-small" disabled={saving} onClick={() => void save()}>
        {saving ? t("chat.savingFile") : hostBridge() ? t("common.save") : t("common.download")}
      </button>
    </div>
  );
}

function AudioAttachment({ channelId, messageId, attachment }: { channelId: string; messageId: string; attachment: Attachment }) {
  const url = useAccessUrl(channelId, messageId, attachment);
  return (
    <div className="attachment-audio">
      <span className="attachment-name">{attachment.fileName}</span>
      {url && <audio controls preload="metadata" src={url} />}
    </div>
  );
}

export function Attachments({ channelId, messageId, attachments }: { channelId: string; messageId: string; attachments: readonly Attachment[] }) {
  const t = useT();
  return (
    <div className="message-attachments" aria-label={t("chat.attachmentsAria")}>
      {attachments.map((a) => {
        const kind = attachmentKind(a);
        const props = { channelId, messageId, attachment: a };
        if (kind === "audio") return <AudioAttachment key={a.id} {...props} />;
        if (kind === "image") return <ImageAttachment key={a.id} {...props} />;
        return <FileAttachment key={a.id} {...props} />;
      })}
    </div>
  );
}
