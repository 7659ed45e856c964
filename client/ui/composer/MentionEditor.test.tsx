import { cleanup, fireEvent, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { ServerMember } from "../../core/records/types";
import { useAuthStore } from "../../core/session/authStore";
import { useServerStore } from "../../core/servers/serverStore";
import { encodeMentions, type EditorValue } from "./mentions";
import { MentionEditor } from "./MentionEditor";

const ANN = "11111111-1111-1111-1111-111111111111";
const ABE = "22222222-2222-2222-2222-222222222222";
const member = (userId: string, displayName: string): ServerMember => ({
  userId, username: displayName.toLowerCase(), displayName, nickname: null, avatarUrl: null, status: "online", roleIds: [],
  isMuted: false, isTextMuted: false, timedOutUntil: null, mentionsEnabled: true, joinedAt: "2026-01-01T00:00:00Z", isBot: false,
});

beforeAll(() => {
  useAuthStore.setState({ user: { id: "me" } as never });
  useServerStore.getState().setMembers("s1", [member(ANN, "Ann"), member(ABE, "Abe")]);
});
afterEach(cleanup);

function Harness({ onSubmit, onCancel, seen }: { onSubmit(): void; onCancel?(): void; seen(v: EditorValue): void }) {
  const [value, setValue] = useState<EditorValue>({ text: "", ranges: [] });
  return (
    <MentionEditor
      value={value}
      serverId="s1"
      onChange={(v) => {
        setValue(v);
        seen(v);
      }}
      onSubmit={onSubmit}
      onCancel={onCancel}
    />
  );
}

function setup(onCancel?: () => void) {
  const onSubmit = vi.fn();
  let last: EditorValue = { text: "", ranges: [] };
  const view = render(<Harness onSubmit={onSubmit} onCancel={onCancel} seen={(v) => (last = v)} />);
  const input = view.container.querySelector("textarea")!;
  const type = (text: string) => {
    fireEvent.change(input, { target: { value: text, selectionStart: text.length, selectionEnd: text.length } });
  };
  return { view, input, type, onSubmit, value: () => last };
}

describe("mention editor keys", () => {
  it("ArrowDown wraps through the users, Enter inserts the highlighted one as a token", () => {
    const { view, input, type, onSubmit, value } = setup();
    type("hi @a");
    const names = () => [...view.container.querySelectorAll(".composer-suggestion-name")].map((e) => e.textContent);
    expect(names()).toEqual(["Abe", "Ann"]);
    fireEvent.keyDown(input, { key: "ArrowDown" });
    fireEvent.keyDown(input, { key: "ArrowDown" });
    fireEvent.keyDown(input, { key: "ArrowUp" });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onSubmit).not.toHaveBeenCalled();
    expect(value().text).toBe("hi @Ann ");
    expect(encodeMentions(value())).toBe(`hi <@${ANN}> `);
    expect(names()).toEqual([]);
    // With no list open, Enter sends and Shift+Enter does not.
    fireEvent.keyDown(input, { key: "Enter", shiftKey: true });
    expect(onSubmit).not.toHaveBeenCalled();
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onSubmit).toHaveBeenCalledTimes(1);
  });

  it("Escape hides the list, and in inline editing also cancels", () => {
    const onCancel = vi.fn();
    const { view, input, type } = setup(onCancel);
    type("@a");
    expect(view.container.querySelector(".composer-suggestions")).not.toBeNull();
    fireEvent.keyDown(input, { key: "Escape" });
    expect(view.container.querySelector(".composer-suggestions")).toBeNull();
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it("a mouse press on a suggestion inserts it; names are shown as text", () => {
    useServerStore.getState().setMembers("s1", [member(ANN, "<b>Ann</b>")]);
    const { view, type, value } = setup();
    type("@<");
    const item = view.container.querySelector(".composer-suggestion")!;
    expect(view.container.querySelector(".composer-suggestions b")).toBeNull();
    fireEvent.mouseDown(item);
    expect(encodeMentions(value())).toBe(`<@${ANN}> `);
    useServerStore.getState().setMembers("s1", [member(ANN, "Ann"), member(ABE, "Abe")]);
  });
});
