import { hostBridge, HostCommandError, invokeHost } from "./bridge";
import { HOST_TEXTS } from "./texts";
import type { PresignedPostSession } from "./types";

/** Told the share of the file sent so far, from 0 to 1. */
export type UploadProgress = (fraction: number) => void;

/**
 * Uploads a file to object storage with the session's presigned form. Inside
 * the desktop host the host posts it (storage need not allow the page's
 * origin); in a browser the page posts the same form itself, reporting its
 * progress when asked to. Fails with a HostCommandError carrying one of the
 * fixed storage texts.
 */
export async function uploadToPresignedPost(session: PresignedPostSession, file: File, onProgress?: UploadProgress): Promise<void> {
  if (hostBridge()) {
    try {
      // The file itself is the byte array: the host bridge carries a Blob to
      // the host in pieces, never as a list of numbers.
      await invokeHost<null>("upload_presigned_post", {
        url: session.uploadUrl,
        fields: { ...session.fields },
        fileName: file.name,
        fileBytes: file,
      });
    } catch {
      // Whatever went wrong on the way to storage, the user sees one text.
      throw new HostCommandError(HOST_TEXTS.storageConnection);
    }
    return;
  }
  await browserUpload(session, file, onProgress);
}

async function browserUpload(session: PresignedPostSession, file: File, onProgress?: UploadProgress): Promise<void> {
  const form = new FormData();
  // Storage checks the policy fields before the file, so the file goes last.
  for (const [name, value] of Object.entries(session.fields)) form.append(name, value);
  form.append("file", file, file.name);
  // Only XMLHttpRequest tells how much of a request body has gone out; fetch does not.
  if (onProgress && typeof XMLHttpRequest !== "undefined") return xhrUpload(session.uploadUrl, form, onProgress);

  let response: Response;
  try {
    response = await fetch(session.uploadUrl, { method: "POST", body: form });
  } catch {
    throw new HostCommandError(HOST_TEXTS.storageConnection);
  }
  if (response.ok) return;
  throw new HostCommandError(uploadStatusText(response.status));
}

function xhrUpload(url: string, form: FormData, onProgress: UploadProgress): Promise<void> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open("POST", url);
    xhr.upload.onprogress = (e) => {
      if (e.lengthComputable && e.total > 0) onProgress(Math.min(1, e.loaded / e.total));
    };
    xhr.onload = () => {
      if (xhr.status >= 200 && xhr.status < 300) resolve();
      else reject(new HostCommandError(uploadStatusText(xhr.status)));
    };
    xhr.onerror = xhr.onabort = xhr.ontimeout = () => reject(new HostCommandError(HOST_TEXTS.storageConnection));
    xhr.send(form);
  });
}

/** The text for a storage answer that is not a success. */
export function uploadStatusText(status: number): string {
  if (status === 404) return HOST_TEXTS.storageNotReady;
  if (status === 413) return HOST_TEXTS.fileTooLarge;
  return HOST_TEXTS.uploadFailed(status);
}
