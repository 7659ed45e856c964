import { uploadAttachments } from "../../core/api/attachments";
import { describeApiError } from "../../core/api/describeApiError";
import { ApiError } from "../../core/api/http";
import { messageApi } from "../../core/api/messageApi";
import { isObject } from "../../core/records/read";
import type { LinkPreview, Message, SlashCommand } from "../../core/records/types";
import { toast } from "../../core/toast/toastStore";
import { t } from "../i18n";
import { resolveCommand, type CommandResolution } from "./commands";
import { useComposerStore, type ComposerAttachment } from "./composerStore";
import { encodeMentions, type EditorValue } from "./mentions";

/** Everything one send needs to know about the composer at the moment Enter was pressed. */
export interface SendRequest {
  channelId: string;
  value: EditorValue;
  attachments: readonly ComposerAttachment[];
  replyTarget: Message | null;
  commands: readonly SlashCommand[];
  pickedCommandId: string | null;
  previewFields: { linkPreview?: LinkPreview; suppressLinkPreview?: boolean };
}

export type SendCheck = { ok: false; toast?: string } | { ok: true; command: SlashCommand | null };

/**
 * Whether a send may start: something to send, and a "/" text that names one
 * command, which then travels alone (no files, no reply).
 */
export function checkSend(req: Pick<SendRequest, "value" | "attachments" | "replyTarget" | "commands" | "pickedCommandId">): SendCheck {
  const text = req.value.text.trim();
  if (text === "" && req.attachments.length === 0) return { ok: false };
  if (!text.startsWith("/")) return { ok: true, command: null };
  const resolution: CommandResolution = resolveCommand(text, req.commands, req.pickedCommandId);
  if (resolution.kind === "ambiguous") return { ok: false, toast: "chat.command.ambiguous" };
  if (resolution.kind === "none") return { ok: true, command: null };
  if (req.attachments.length > 0 || req.replyTarget) return { ok: false, toast: "chat.command.attachmentsUnsupported" };
  return { ok: true, command: resolution.command };
}

/** Seconds the service asked us to wait under slowmode, if that is why it refused. */
export function slowmodeRetrySeconds(error: unknown): number | null {
  if (!(error instanceof ApiError) || !isObject(error.body) || error.body.code !== "messages.slowmode_rate_limited") return null;
  const metadata = error.body.metadata;
  const seconds = isObject(metadata) ? Number(metadata.retryAfterSeconds) : NaN;
  return Number.isFinite(seconds) && seconds > 0 ? seconds : null;
}

export type SendOutcome =
  | { kind: "sent" }
  | { kind: "failed"; restore: string; slowmodeSeconds: number | null };

/**
 * Executes a resolved command, or uploads what is not uploaded yet (in order,
 * stopping at the first failure, which stays marked on its file) and sends.
 * Upload states go straight into the composer store so the tray shows them.
 */
export async function performSend(req: SendRequest, command: SlashCommand | null): Promise<SendOutcome> {
  const store = useComposerStore.getState();
  const content = encodeMentions(req.value).trim();
  if (command) {
    try {
      await messageApi.executeCommand(req.channelId, command.id, req.value.text.trim());
      return { kind: "sent" };
    } catch (error) {
      toast.error(describeApiError(error, "chat.sendFailed"));
      return { kind: "failed", restore: content, slowmodeSeconds: null };
    }
  }
  const entries = req.attachments;
  const uploads = await uploadAttachments(
    entries.map((e) => e.upload),
    (info) => messageApi.createAttachmentUploadSession(req.channelId, info),
    (items) => store.setAttachments(req.channelId, entries.map((e, i) => ({ ...e, upload: items[i]! }))),
    (error) => describeApiError(error, "chat.uploadFailed"),
  );
  if (!uploads.ok) {
    const failed = uploads.items.find((i) => i.state === "error");
    toast.error(failed?.state === "error" ? failed.message : t("chat.uploadFailed"));
    return { kind: "failed", restore: content, slowmodeSeconds: null };
  }
  try {
    await messageApi.send(req.channelId, {
      content,
      replyToMessageId: req.replyTarget?.id ?? null,
      attachments: uploads.items.flatMap((i) => (i.state === "uploaded" ? [{ objectKey: i.objectKey, fileName: i.file.name }] : [])),
      ...req.previewFields,
    });
    return { kind: "sent" };
  } catch (error) {
    toast.error(describeApiError(error, "chat.sendFailed"));
    return { kind: "failed", restore: content, slowmodeSeconds: slowmodeRetrySeconds(error) };
  }
}
