import { describeApiError } from "../../../core/api/describeApiError";
import { changeReaction, type Scope } from "../../../core/messages/messageActions";
import type { ReactionTarget } from "../../../core/messages/messageLists";
import type { CustomEmojiRef, Reaction } from "../../../core/records/types";
import { toast } from "../../../core/toast/toastStore";

/** The picker offers the composer's emoji set, in its order. */
export { PICKER_EMOJI as REACTION_EMOJI } from "../../composer/emoji";

export function reactionTarget(r: Pick<Reaction, "kind" | "unicodeEmoji" | "customEmoji" | "key">): ReactionTarget {
  return r.kind === "custom" ? { customEmojiId: r.customEmoji?.id ?? r.key } : { unicodeEmoji: r.unicodeEmoji ?? r.key };
}

/** The name a reaction goes by in labels: the custom emoji's name or the character. */
export function reactionName(r: Pick<Reaction, "kind" | "unicodeEmoji" | "customEmoji" | "key">): string {
  return r.kind === "custom" ? (r.customEmoji?.name ?? r.key) : (r.unicodeEmoji ?? r.key);
}

/**
 * Toggles the user's reaction on a channel or conversation message: removes
 * it when they already reacted with that emoji, else adds it. Failures are toasted.
 */
export async function toggleReaction(
  scope: Scope,
  messageId: string,
  current: readonly Reaction[],
  target: ReactionTarget,
  customEmoji: CustomEmojiRef | null = null,
): Promise<void> {
  const existing = current.find((r) =>
    "unicodeEmoji" in target ? r.kind === "unicode" && r.unicodeEmoji === target.unicodeEmoji : r.kind === "custom" && r.customEmoji?.id === target.customEmojiId,
  );
  const removal = !!existing && existing.count > 0 && existing.reactedByCurrentUser;
  try {
    await changeReaction(scope, messageId, target, removal, customEmoji);
  } catch (error) {
    toast.error(describeApiError(error, "chat.reactionApplyFailed"));
  }
}
