import type { PollInput } from "../../core/api/messageApi";

export const POLL_QUESTION_MAX = 200;
export const POLL_OPTION_MAX = 80;
export const POLL_MIN_OPTIONS = 2;
export const POLL_MAX_OPTIONS = 8;

export const POLL_DURATIONS = [
  { key: "unlimited", hours: null },
  { key: "h1", hours: 1 },
  { key: "h4", hours: 4 },
  { key: "h8", hours: 8 },
  { key: "d1", hours: 24 },
  { key: "d3", hours: 72 },
  { key: "d7", hours: 168 },
] as const;

export type PollDuration = (typeof POLL_DURATIONS)[number]["hours"];

export interface PollDraft {
  question: string;
  options: string[];
  multipleChoice: boolean;
  durationHours: PollDuration;
}

export const NEW_POLL: PollDraft = { question: "", options: ["", ""], multipleChoice: false, durationHours: 24 };

/**
 * The poll to send, or null while it cannot be sent: a question, at least two
 * filled options, and no two options that differ only in letter case.
 */
export function pollToSend(draft: PollDraft): PollInput | null {
  const question = draft.question.trim();
  const options = draft.options.map((o) => o.trim()).filter((o) => o !== "");
  if (question === "" || options.length < POLL_MIN_OPTIONS) return null;
  if (new Set(options.map((o) => o.toLocaleLowerCase())).size !== options.length) return null;
  return { question, options, multipleChoice: draft.multipleChoice, durationHours: draft.durationHours };
}
