export { Composer } from "./Composer";
export { MentionEditor, type MentionEditorHandle, type MentionEditorProps } from "./MentionEditor";
export { useComposerStore, useReplyTarget, type ComposerAttachment } from "./composerStore";
export { decodeMentions, encodeMentions, plainValue, EMPTY_VALUE, type EditorValue, type MentionRange } from "./mentions";
export { PICKER_EMOJI } from "./emoji";
