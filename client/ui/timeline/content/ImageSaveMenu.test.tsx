import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

const saveFileFrom = vi.hoisted(() => vi.fn(async () => undefined));
vi.mock("./saveFile", () => ({ saveFileFrom }));
vi.mock("../../../core/api/messageApi", () => ({ messageApi: { getAttachmentAccessUrl: vi.fn(async () => ({ url: "https://files.test/short.png" })) } }));

const { useSettingsStore } = await import("../../../core/settings/settingsStore");
const { Attachments } = await import("./Attachments");
const { ImageEmbed } = await import("./LinkPreview");

useSettingsStore.setState({ localePreference: "en" } as never);
afterEach(cleanup);

const picture = { id: "a1", fileName: "cat.png", contentType: "image/png", sizeBytes: 2048, url: "https://files.test/cat.png", isImage: true };

describe("right-clicking a picture", () => {
  it.each([
    ["an image attachment", () => <Attachments channelId="c1" messageId="m1" attachments={[picture as never]} />, "cat.png"],
    ["an image link", () => <ImageEmbed preview={{ url: "https://gif.test/x.gif", imageUrl: "https://gif.test/x.gif", title: "Party", description: null, siteName: "KLIPY" }} />, "Party"],
  ])("on %s offers Save and saves only when it is picked", async (_, view, alt) => {
    saveFileFrom.mockClear();
    render(view());
    fireEvent.contextMenu((await screen.findByAltText(alt)).closest("button")!, { clientX: 20, clientY: 20 });
    expect(saveFileFrom).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("menuitem", { name: "Save" }));
    await waitFor(() => expect(saveFileFrom).toHaveBeenCalledOnce());
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
