import { attachmentContentType, MAX_ATTACHMENT_BYTES } from "../../../core/api/attachments";

export const DISPLAY_NAME_MAX = 64;
export const PRONOUNS_MAX = 32;
export const ABOUT_ME_MAX = 1000;
export const NICKNAME_MAX = 32;

const AVATAR_TYPES = new Set(["image/png", "image/jpeg", "image/webp"]);

/** A profile can be saved while its trimmed display name is not empty. */
export function canSaveProfile(displayName: string): boolean {
  return displayName.trim() !== "";
}

/** A nickname is saved only when it differs, trimmed, from the current one (none counts as empty). */
export function canSaveNickname(value: string, current: string | null | undefined): boolean {
  return value.trim() !== (current ?? "").trim();
}

/**
 * The content type to upload an avatar with, or null when the file is not a
 * PNG, JPEG or WebP picture of an accepted size. A file without a type is
 * judged by its extension.
 */
export function avatarContentType(file: Pick<File, "name" | "type" | "size">): string | null {
  const type = attachmentContentType(file).toLowerCase();
  if (!AVATAR_TYPES.has(type)) return null;
  return file.size >= 1 && file.size <= MAX_ATTACHMENT_BYTES ? type : null;
}
