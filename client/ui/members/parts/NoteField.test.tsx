import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeService } from "../../../core/testing/fakeService";
import { signInTestUser } from "../../../core/testing/signedIn";

const service = new FakeService();
vi.stubEnv("VITE_API_ORIGIN", await service.start());
afterAll(() => service.stop());

const { NoteField, POPOUT_NOTE_KEYS } = await import("./NoteField");
const { useNote } = await import("./useNote");
const { useToastStore } = await import("../../../core/toast/toastStore");

function Note({ onClose }: { onClose?: (save: () => Promise<void>) => void }) {
  const note = useNote("u1", "members.popout.noteSaveFailed");
  onClose?.(note.save);
  return <NoteField note={note} keys={POPOUT_NOTE_KEYS} />;
}

const saves = () => service.seen.filter((r) => r.method === "PUT" && r.path === "/api/users/u1/note");
const area = () => document.querySelector<HTMLTextAreaElement>("textarea")!;

beforeEach(async () => {
  service.reset();
  await signInTestUser();
  service.on("GET /api/users/u1/note", () => ({ status: 200, body: { content: "old" } }));
});
afterEach(cleanup);

describe("private note", () => {
  it("closing right after typing saves the trimmed text once, even with a blur in between", async () => {
    service.on("PUT /api/users/u1/note", (req) => ({ status: 200, body: req.body }));
    const view = render(<Note />);
    await waitFor(() => expect(area().value).toBe("old"));
    fireEvent.change(area(), { target: { value: "  likes chess  " } });
    fireEvent.blur(area());
    view.unmount();
    await waitFor(() => expect(saves()).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 50));
    expect(saves().map((r) => r.body)).toEqual([{ content: "likes chess" }]);
  });

  it("an unchanged note sends nothing, and the counter shows the length out of 512", async () => {
    let save: () => Promise<void> = async () => undefined;
    render(<Note onClose={(s) => (save = s)} />);
    await waitFor(() => expect(area().value).toBe("old"));
    expect(document.querySelector(".member-note-counter")!.textContent).toBe("3/512");
    fireEvent.change(area(), { target: { value: "old " } });
    await act(() => save());
    expect(saves()).toHaveLength(0);
  });

  it("a refused save toasts and puts the saved text back", async () => {
    service.on("PUT /api/users/u1/note", () => ({ status: 500, body: { code: "x" } }));
    render(<Note />);
    await waitFor(() => expect(area().value).toBe("old"));
    fireEvent.change(area(), { target: { value: "new words" } });
    fireEvent.blur(area());
    await waitFor(() => expect(area().value).toBe("old"));
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(["Private note could not be saved"]);
  });

  it("a note that cannot be loaded shows empty", async () => {
    service.on("GET /api/users/u1/note", () => ({ status: 500, body: { code: "x" } }));
    render(<Note />);
    await waitFor(() => expect(area().disabled).toBe(false));
    expect(area().value).toBe("");
  });
});
