import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeService } from "../../core/testing/fakeService";
import { signInTestUser } from "../../core/testing/signedIn";
import { channel } from "../../core/testing/records";

vi.mock("../../core/realtime/hub", () => ({ sendTyping: vi.fn(async () => undefined) }));
// Posting to object storage is the one step faked here; the end-to-end test uploads for real.
const uploaded: string[] = [];
vi.mock("../../core/host/upload", () => ({
  uploadToPresignedPost: vi.fn(async (_session: unknown, file: File) => {
    uploaded.push(file.name);
  }),
}));

const service = new FakeService();
vi.stubEnv("VITE_API_ORIGIN", await service.start());
afterAll(() => service.stop());

const { Composer } = await import("./Composer");
const { useComposerStore } = await import("./composerStore");
const { useServerStore } = await import("../../core/servers/serverStore");
const { useToastStore } = await import("../../core/toast/toastStore");

const file = (name: string) => new File(["data"], name, { type: "text/plain" });
const sessionsFor = () => service.seen.filter((r) => r.path.endsWith("/upload-session")).map((r) => (r.body as { fileName: string }).fileName);

beforeEach(async () => {
  service.reset();
  uploaded.length = 0;
  await signInTestUser();
  useServerStore.getState().reset();
  useServerStore.getState().setServers([{ id: "s1", name: "S", iconUrl: null, backgroundUrl: null, ownerId: "owner", currentUserPermissions: [] } as never]);
  useServerStore.getState().setChannels("s1", [channel("c1", { name: "general" })]);
  useComposerStore.getState().reset();
});
afterEach(cleanup);

describe("sending with attachments", () => {
  it("a failed second upload keeps the first ready; the retry uploads only the rest; Enter during a send does nothing", async () => {
    let failB = true;
    service.on("POST /api/channels/c1/messages/attachments/upload-session", (req) => {
      const name = (req.body as { fileName: string }).fileName;
      if (name === "b.txt" && failB) {
        failB = false;
        return { status: 500, body: {} };
      }
      return { status: 200, body: { uploadUrl: "http://storage.invalid/upload", fields: {}, objectKey: `key-${name}`, publicUrl: "" } };
    });
    let release: () => void = () => undefined;
    service.on("POST /api/channels/c1/messages", () => new Promise((resolve) => (release = () => resolve({ status: 200, body: {} }))));

    const view = render(<Composer serverId="s1" channelId="c1" />);
    const input = view.container.querySelector("textarea")!;
    act(() => useComposerStore.getState().addFiles("c1", [file("a.txt"), file("b.txt"), file("c.txt")]));
    fireEvent.change(input, { target: { value: "  hello  " } });
    fireEvent.keyDown(input, { key: "Enter" });

    const states = () => (useComposerStore.getState().attachments.c1 ?? []).map((a) => a.upload.state);
    await waitFor(() => expect(states()).toEqual(["uploaded", "error", "pending"]));
    await waitFor(() => expect(input.disabled).toBe(false));
    expect(input.value).toBe("hello");
    expect(view.container.querySelector(".composer-attachment.is-uploaded .composer-attachment-status")?.textContent).toBe(" - Ready");
    expect(service.count("POST /api/channels/c1/messages")).toBe(0);

    // Two presses within one frame still make one send.
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(service.count("POST /api/channels/c1/messages")).toBe(1));
    fireEvent.keyDown(input, { key: "Enter" });
    expect(sessionsFor()).toEqual(["a.txt", "b.txt", "b.txt", "c.txt"]);
    expect(uploaded).toEqual(["a.txt", "b.txt", "c.txt"]);
    const sent = service.seen.find((r) => r.method === "POST" && r.path === "/api/channels/c1/messages")!.body;
    expect(sent).toMatchObject({
      content: "hello",
      replyToMessageId: null,
      attachments: ["a.txt", "b.txt", "c.txt"].map((n) => ({ objectKey: `key-${n}`, fileName: n })),
    });

    release();
    await waitFor(() => expect(input.value).toBe(""));
    expect(useComposerStore.getState().attachments.c1).toEqual([]);
    expect(service.count("POST /api/channels/c1/messages")).toBe(1);
  });

  it("a slowmode refusal puts the text back and shows the wait with its seconds", async () => {
    service.on("POST /api/channels/c1/messages", () => ({
      status: 429,
      body: { code: "messages.slowmode_rate_limited", metadata: { retryAfterSeconds: 12 } },
    }));
    const view = render(<Composer serverId="s1" channelId="c1" />);
    const input = view.container.querySelector("textarea")!;
    fireEvent.change(input, { target: { value: "again" } });
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(view.container.querySelector(".composer-notice")?.textContent).toMatch(/^Slowmode is on\. Try again in 1[12] seconds\.$/));
    expect(input.value).toBe("again");
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(["Slowmode is on. Try again in 12 seconds."]);
    // The countdown is a hint only: sending again still asks the service, which answers again.
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(service.count("POST /api/channels/c1/messages")).toBe(2));
    await waitFor(() => expect(useToastStore.getState().toasts).toHaveLength(2));
    expect(input.value).toBe("again");
  });
});
