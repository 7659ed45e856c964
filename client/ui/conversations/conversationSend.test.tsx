import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeService } from "../../core/testing/fakeService";
import { signInTestUser } from "../../core/testing/signedIn";
import { message } from "../../core/testing/records";

const service = new FakeService();
vi.stubEnv("VITE_API_ORIGIN", await service.start());
afterAll(() => service.stop());

const { sendToConversation } = await import("./conversationOps");
const { Composer } = await import("../composer/Composer");
const { useComposerStore } = await import("../composer/composerStore");
const { useConversationStore } = await import("../../core/conversations/conversationStore");
const { useWorkspaceStore } = await import("../../core/workspace/workspaceStore");
const { useToastStore } = await import("../../core/toast/toastStore");

const contact = { userId: "u2", username: "dan", displayName: "Dan", avatarUrl: null, status: "online" as const, directConversationId: null };
const summary = { id: "c9", type: "direct", name: null, members: [], lastMessage: null, lastMessageAt: null, updatedAt: "2026-01-01T00:00:00Z" };
const toasts = () => useToastStore.getState().toasts.map((t) => t.message);

beforeEach(async () => {
  service.reset();
  await signInTestUser();
  useConversationStore.getState().reset();
  useWorkspaceStore.getState().reset();
  useComposerStore.getState().reset();
});
afterEach(cleanup);

describe("sending to a conversation", () => {
  it("with only a contact chosen, creates the direct conversation, selects it and then sends", async () => {
    service.on("POST /api/conversations/direct/u2", () => ({ status: 200, body: summary }));
    service.on("POST /api/conversations/c9/messages", (req) => ({ status: 200, body: message("m1", { conversationId: "c9", content: (req.body as { content: string }).content }) }));
    service.on("GET /api/friends", () => ({ status: 200, body: {} }));
    useWorkspaceStore.getState().selectDirectContact(contact);

    expect(await sendToConversation({ conversationId: null, contact }, "hi dan", {})).toBe(true);
    const order = service.seen.filter((r) => r.method === "POST").map((r) => r.path);
    expect(order).toEqual(["/api/conversations/direct/u2", "/api/conversations/c9/messages"]);
    expect(useWorkspaceStore.getState().selectedConversationId).toBe("c9");
    expect(useConversationStore.getState().summaries.c9?.id).toBe("c9");
    expect(useConversationStore.getState().messages.c9?.map((m) => m.content)).toEqual(["hi dan"]);
  });

  it("a 403 refusal toasts the service's reason and refreshes the social overview; other failures only toast", async () => {
    let overviews = 0;
    service.on("GET /api/friends", () => {
      overviews += 1;
      return { status: 200, body: {} };
    });
    service.on("POST /api/conversations/c1/messages", () => ({ status: 403, body: { code: "messages.direct_message_blocked" } }));
    expect(await sendToConversation({ conversationId: "c1", contact: null }, "x", {})).toBe(false);
    await waitFor(() => expect(overviews).toBe(1));
    expect(toasts()).toEqual(["You cannot send messages to this user."]);

    service.on("POST /api/conversations/c1/messages", () => ({ status: 500, body: {} }));
    expect(await sendToConversation({ conversationId: "c1", contact: null }, "x", {})).toBe(false);
    expect(toasts()[1]).toBe("The message could not be sent");
    expect(overviews).toBe(1);
    expect(useConversationStore.getState().messages.c1).toBeUndefined();
  });
});

describe("the composer for a conversation", () => {
  it("clears at once, sends the trimmed text once, and puts it back when the send failed and the input is still empty", async () => {
    let finish: (ok: boolean) => void = () => undefined;
    const send = vi.fn(() => new Promise<boolean>((resolve) => (finish = resolve)));
    const seat = { key: "c1", placeholder: "Send a message to @dan", typing: vi.fn(), send };
    const view = render(<Composer conversation={seat} />);
    const input = view.container.querySelector("textarea")!;
    expect(input.placeholder).toBe("Send a message to @dan");
    // Files, GIFs and emoji are for channels only.
    const side = [...view.container.querySelectorAll<HTMLButtonElement>(".composer-icon-button")];
    expect(side.length).toBe(3);
    expect(side.every((b) => b.disabled)).toBe(true);

    fireEvent.change(input, { target: { value: "  hello dan  " } });
    expect(seat.typing).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(input, { key: "Enter" });
    expect(input.value).toBe("");
    fireEvent.keyDown(input, { key: "Enter" });
    expect(send).toHaveBeenCalledTimes(1);
    expect(send).toHaveBeenCalledWith("hello dan", {});

    await act(async () => finish(false));
    await waitFor(() => expect(input.value).toBe("hello dan"));

    // A blank text sends nothing.
    fireEvent.change(input, { target: { value: "   " } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(send).toHaveBeenCalledTimes(1);
  });

  it("a failed first message to a contact whose conversation was created meanwhile comes back in that conversation's input", async () => {
    let finish: (ok: boolean) => void = () => undefined;
    const send = vi.fn(() => new Promise<boolean>((resolve) => (finish = resolve)));
    const seat = (key: string) => ({ key, placeholder: "", typing: vi.fn(), send });
    const view = render(<Composer conversation={seat("contact:u2")} />);
    fireEvent.change(view.container.querySelector("textarea")!, { target: { value: "first words" } });
    fireEvent.keyDown(view.container.querySelector("textarea")!, { key: "Enter" });
    view.rerender(<Composer conversation={seat("c9")} />);
    await act(async () => finish(false));
    await waitFor(() => expect(view.container.querySelector("textarea")!.value).toBe("first words"));
    expect(useComposerStore.getState().drafts["contact:u2"]?.text ?? "").toBe("");
  });
});
