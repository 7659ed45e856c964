import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../../core/api/http";
import type { Message, SlashCommand } from "../../core/records/types";
import { useToastStore } from "../../core/toast/toastStore";
import { applyCommand, commandSyntax, matchCommands, resolveCommand, slashQuery } from "./commands";
import { useComposerStore } from "./composerStore";
import { secondsLeft, sendBlock, slowmodeBinds, TypingThrottle } from "./pacing";
import { NEW_POLL, pollToSend } from "./poll";
import { replyPreview } from "./replyPreview";
import { checkSend, slowmodeRetrySeconds } from "./send";

const compare = (a: string, b: string) => a.localeCompare(b, "en", { sensitivity: "base" });
const cmd = (id: string, name: string, bot: string, description = "", options?: SlashCommand["options"]): SlashCommand => ({
  id, name, description, botDisplayName: bot, botAvatarUrl: null, options,
});
const tr = (key: string, values?: Record<string, string | number>) => (values ? `${key}:${JSON.stringify(values)}` : key);

describe("slash commands", () => {
  const commands = [cmd("1", "roll", "Dice", "roll a die"), cmd("2", "poll", "Polly"), cmd("3", "ban", "Mod", "stop a troll"), cmd("4", "roll", "Casino")];

  it("the command word is offered only while the caret is inside it", () => {
    expect(slashQuery("  /ro", 5)).toEqual({ start: 2, end: 5, query: "ro" });
    expect(slashQuery("/roll 3", 7)).toBeNull();
    expect(slashQuery("a /roll", 7)).toBeNull();
  });

  it("matches by name, description or bot, name prefixes first", () => {
    expect(matchCommands("ro", commands, compare).map((c) => c.id)).toEqual(["4", "1", "3"]);
    expect(matchCommands("", commands, compare)).toHaveLength(4);
  });

  it("writes syntax with required and optional options", () => {
    expect(commandSyntax(cmd("x", "ban", "Mod", "", [{ name: "user", required: true }, { name: "reason", required: false }]))).toBe("/ban <user> [reason]");
  });

  it("a name two bots share needs a pick; a pick is forgotten when the name changes", () => {
    expect(resolveCommand("/roll 2", commands, null)).toEqual({ kind: "ambiguous", name: "roll" });
    expect(resolveCommand("/ROLL 2", commands, "4")).toMatchObject({ kind: "resolved", command: { id: "4" } });
    expect(resolveCommand("/poll", commands, "4")).toMatchObject({ kind: "resolved", command: { id: "2" } });
    expect(resolveCommand("/nothing", commands, null)).toEqual({ kind: "none" });
  });

  it("picking replaces the word and leaves exactly one blank", () => {
    expect(applyCommand("/ro   x", { start: 0, end: 3 }, commands[0]!)).toEqual({ text: "/roll x", caret: 6 });
    expect(applyCommand("/ro", { start: 0, end: 3 }, commands[0]!)).toEqual({ text: "/roll ", caret: 6 });
  });

  it("refuses an ambiguous name and a command with files or a reply; unknown commands go as text", () => {
    const base = { attachments: [], replyTarget: null, commands, pickedCommandId: null };
    const value = (text: string) => ({ text, ranges: [] });
    expect(checkSend({ ...base, value: value("   ") })).toEqual({ ok: false });
    expect(checkSend({ ...base, value: value("/roll") })).toEqual({ ok: false, toast: "chat.command.ambiguous" });
    expect(checkSend({ ...base, value: value("/roll"), pickedCommandId: "1" })).toMatchObject({ ok: true, command: { id: "1" } });
    expect(checkSend({ ...base, value: value("/ban x"), replyTarget: { id: "m" } as Message })).toEqual({
      ok: false,
      toast: "chat.command.attachmentsUnsupported",
    });
    expect(checkSend({ ...base, value: value("/shrug") })).toEqual({ ok: true, command: null });
  });
});

describe("typing notices", () => {
  it("go at most once per 2000 ms and never for an empty text", () => {
    let now = 0;
    const send = vi.fn();
    const throttle = new TypingThrottle(send, () => now);
    throttle.changed("");
    throttle.changed("a");
    now = 1999;
    throttle.changed("ab");
    expect(send).toHaveBeenCalledTimes(1);
    now = 2000;
    throttle.changed("abc");
    now = 2500;
    throttle.changed("");
    expect(send).toHaveBeenCalledTimes(2);
  });
});

describe("slowmode and send blocks", () => {
  const channel = { id: "c", serverId: "s", name: "c", type: "text" as const, topic: null, categoryId: null, position: 0, slowmodeSeconds: 10, effectivePermissions: ["SendMessages"] };
  const server = { ownerId: "owner", currentUserPermissions: [] } as never;

  it("binds ordinary members only", () => {
    expect(slowmodeBinds(channel, server, "u")).toBe(true);
    expect(slowmodeBinds({ ...channel, slowmodeSeconds: 0 }, server, "u")).toBe(false);
    expect(slowmodeBinds({ ...channel, effectivePermissions: ["ManageMessages"] }, server, "u")).toBe(false);
    expect(slowmodeBinds({ ...channel, effectivePermissions: ["EditChannels"] }, server, "u")).toBe(false);
    expect(slowmodeBinds(channel, server, "owner")).toBe(false);
  });

  it("counts whole seconds down to zero", () => {
    expect(secondsLeft(10_000, 0)).toBe(10);
    expect(secondsLeft(10_000, 9_001)).toBe(1);
    expect(secondsLeft(10_000, 10_000)).toBe(0);
    expect(secondsLeft(null, 5)).toBe(0);
  });

  it("reads the service's wait from a slowmode refusal only", () => {
    const refusal = (code: string) => new ApiError(429, { code, metadata: { retryAfterSeconds: 12 } }, "");
    expect(slowmodeRetrySeconds(refusal("messages.slowmode_rate_limited"))).toBe(12);
    expect(slowmodeRetrySeconds(refusal("messages.rate_limited"))).toBeNull();
  });

  it("text mute and a running timeout block sending, an ended timeout and owners do not", () => {
    const member = { userId: "u", isTextMuted: false, timedOutUntil: null } as never as Parameters<typeof sendBlock>[0] & object;
    expect(sendBlock({ ...member, isTextMuted: true }, server, 0)).toBe("textMuted");
    expect(sendBlock({ ...member, timedOutUntil: "2030-01-01T00:00:00Z" }, server, 0)).toBe("timedOut");
    expect(sendBlock({ ...member, timedOutUntil: "2020-01-01T00:00:00Z" }, server, Date.parse("2021-01-01"))).toBeNull();
    expect(sendBlock({ ...member, userId: "owner", isTextMuted: true }, server, 0)).toBeNull();
  });
});

describe("polls", () => {
  it.each([
    [{ question: " Q ", options: [" a", "b ", ""] }, { question: "Q", options: ["a", "b"] }],
    [{ question: "Q", options: ["Yes", "yes"] }, null],
    [{ question: "  ", options: ["a", "b"] }, null],
    [{ question: "Q", options: ["a", " "] }, null],
  ])("%j sends %j", (draft, expected) => {
    const poll = pollToSend({ ...NEW_POLL, ...draft });
    expect(poll === null ? null : { question: poll.question, options: poll.options }).toEqual(expected);
  });

  it("sends no deadline as null", () => {
    expect(pollToSend({ ...NEW_POLL, question: "Q", options: ["a", "b"], durationHours: null })?.durationHours).toBeNull();
  });
});

describe("reply bar preview", () => {
  const message = (content: string, files: string[] = [], isDeleted = false) =>
    ({ content, isDeleted, attachments: files.map((fileName) => ({ fileName })) }) as never as Message;

  it.each([
    [message("x", [], true), "chat.deletedMessage"],
    [message("  hello \n\n  world  "), "hello world"],
    [message("", ["a  b.png"]), "a b.png"],
    [message("", ["a", "b", "c"]), 'chat.replyAttachments:{"count":3}'],
    [message("y".repeat(100)), "y".repeat(80)],
  ])("%#", (m, expected) => {
    expect(replyPreview(m, [], [], tr)).toBe(expected);
  });
});

describe("adding files", () => {
  beforeEach(() => useComposerStore.getState().reset());
  afterEach(() => useToastStore.setState({ toasts: [] }));
  const file = (name: string, size: number, type = "") => new File([new Uint8Array(size)], name, { type });

  it("seven files keep five and report two; an empty or too large file is refused", () => {
    const add = useComposerStore.getState().addFiles;
    add("c", Array.from({ length: 7 }, (_, i) => file(`f${i}.txt`, 3)));
    expect(useComposerStore.getState().attachments.c).toHaveLength(5);
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(["2 dosya eklenemedi. Dosya başına sınır 25 MB."]);
    add("d", [file("empty.txt", 0), file("ok.txt", 1)]);
    expect(useComposerStore.getState().attachments.d!.map((a) => a.upload.file.name)).toEqual(["ok.txt"]);
    expect(useToastStore.getState().toasts.at(-1)!.message).toBe("Bir dosya eklenemedi. Dosya başına sınır 25 MB.");
  });
});
