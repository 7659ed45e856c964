import type { Message, Role, ServerMember } from "../../core/records/types";
import { decodeMentions } from "./mentions";

const MAX = 80;

/**
 * The reply bar's one line about the message answered: "Deleted message", or
 * its text with mentions as names, or its single file's name, or a file count;
 * blanks collapsed and cut to 80 characters.
 */
export function replyPreview(
  message: Pick<Message, "isDeleted" | "content" | "attachments">,
  members: readonly ServerMember[],
  roles: readonly Role[],
  t: (key: string, values?: Record<string, string | number>) => string,
): string {
  if (message.isDeleted) return t("chat.deletedMessage");
  let text = decodeMentions(message.content, members, roles).text.replace(/\s+/g, " ").trim();
  if (text === "") {
    const files = message.attachments;
    if (files.length === 1) text = files[0]!.fileName.replace(/\s+/g, " ").trim();
    else if (files.length > 1) text = t("chat.replyAttachments", { count: files.length });
  }
  return text.length > MAX ? text.slice(0, MAX) : text;
}
