import { uploadToPresignedPost, type UploadProgress } from "../host/upload";
import type { UploadSession } from "../records/types";
import type { FileInfo } from "./serverApi";

export const MAX_ATTACHMENTS = 5;
export const MAX_ATTACHMENT_BYTES = 26_214_400;

export interface AttachmentCheck {
  accepted: File[];
  /** The error toast text when some files were refused, else null. */
  rejectedText: string | null;
}

/**
 * Files added to the composer: a blank name, an empty file or one above 25 MiB
 * is refused, and nothing beyond the fifth attachment of a message is taken.
 */
export function checkAttachments(files: readonly File[], alreadyAdded: number): AttachmentCheck {
  const accepted: File[] = [];
  let rejected = 0;
  for (const file of files) {
    const valid = file.name.trim() !== "" && file.size >= 1 && file.size <= MAX_ATTACHMENT_BYTES;
    if (valid && alreadyAdded + accepted.length < MAX_ATTACHMENTS) accepted.push(file);
    else rejected += 1;
  }
  const rejectedText =
    rejected === 0
      ? null
      : rejected === 1
        ? "Bir dosya eklenemedi. Dosya başına sınır 25 MB."
        : `${rejected} dosya eklenemedi. Dosya başına sınır 25 MB.`;
  return { accepted, rejectedText };
}

const BY_EXTENSION: Record<string, string> = {
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  png: "image/png",
  webp: "image/webp",
  gif: "image/gif",
  pdf: "application/pdf",
};

/** The file's own type when known, else one guessed from its extension. */
export function attachmentContentType(file: Pick<File, "name" | "type">): string {
  if (file.type) return file.type;
  const dot = file.name.lastIndexOf(".");
  const ext = dot >= 0 ? file.name.slice(dot + 1).toLowerCase() : "";
  return BY_EXTENSION[ext] ?? "application/octet-stream";
}

export function fileInfo(file: File, contentType = file.type): FileInfo {
  return { fileName: file.name, contentType, size: file.size };
}

export type AttachmentUpload =
  | { state: "pending"; file: File }
  | { state: "uploading"; file: File; /** Share sent so far (0 to 1), when the transport reports it. */ progress?: number }
  | { state: "uploaded"; file: File; objectKey: string; publicUrl: string }
  | { state: "error"; file: File; message: string };

/** Asks for a session, uploads, and gives back what the final call names the file by. */
export async function uploadFile(
  requestSession: (info: FileInfo) => Promise<UploadSession>,
  file: File,
  contentType = file.type,
  onProgress?: UploadProgress,
): Promise<{ objectKey: string; publicUrl: string }> {
  const session = await requestSession(fileInfo(file, contentType));
  const fields = Array.isArray(session.fields) ? Object.fromEntries(session.fields) : session.fields;
  await uploadToPresignedPost({ uploadUrl: session.uploadUrl, fields }, file, onProgress);
  return { objectKey: session.objectKey, publicUrl: session.publicUrl };
}

/**
 * Uploads a message's attachments one after the other in composer order.
 * Files uploaded in an earlier attempt keep their key; the first failure stops
 * the run and is marked on its file. `onChange` sees every state change.
 */
export async function uploadAttachments(
  items: readonly AttachmentUpload[],
  requestSession: (info: FileInfo) => Promise<UploadSession>,
  onChange: (items: AttachmentUpload[]) => void,
  describe: (error: unknown) => string,
): Promise<{ ok: boolean; items: AttachmentUpload[] }> {
  const current = [...items];
  for (let i = 0; i < current.length; i += 1) {
    const item = current[i]!;
    if (item.state === "uploaded") continue;
    current[i] = { state: "uploading", file: item.file, progress: 0 };
    onChange([...current]);
    // Whole percents are enough for a progress bar and spare the views a render per chunk.
    const progress = (fraction: number) => {
      const entry = current[i]!;
      if (entry.state !== "uploading" || Math.floor(fraction * 100) === Math.floor((entry.progress ?? 0) * 100)) return;
      current[i] = { ...entry, progress: fraction };
      onChange([...current]);
    };
    try {
      const done = await uploadFile(requestSession, item.file, attachmentContentType(item.file), progress);
      current[i] = { state: "uploaded", file: item.file, ...done };
      onChange([...current]);
    } catch (error) {
      current[i] = { state: "error", file: item.file, message: describe(error) };
      onChange([...current]);
      return { ok: false, items: current };
    }
  }
  return { ok: true, items: current };
}
