import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("./socialApi", () => ({ linkPreviewApi: { resolve: vi.fn(async (url: string) => ({ url, title: "T", description: null, siteName: null, imageUrl: null })) } }));

import { linkPreviewApi } from "./socialApi";
import { LINK_PREVIEW_DELAY_MS, LinkPreviewResolver } from "./linkPreviewResolver";

afterEach(() => vi.useRealTimers());

describe("link preview in the composer", () => {
  it("resolves the first link once it rests, and never a dismissed one", async () => {
    vi.useFakeTimers();
    const resolver = new LinkPreviewResolver(() => undefined);
    resolver.setText("look https://a.test");
    vi.advanceTimersByTime(200);
    resolver.setText("look https://b.test and https://c.test");
    await vi.advanceTimersByTimeAsync(LINK_PREVIEW_DELAY_MS);
    expect(vi.mocked(linkPreviewApi.resolve).mock.calls).toEqual([["https://b.test"]]);
    expect(resolver.sendFields()).toMatchObject({ linkPreview: { url: "https://b.test" } });

    resolver.dismiss();
    resolver.setText("look https://b.test, still");
    await vi.advanceTimersByTimeAsync(LINK_PREVIEW_DELAY_MS * 2);
    expect(linkPreviewApi.resolve).toHaveBeenCalledTimes(1);
    expect(resolver.sendFields()).toEqual({ suppressLinkPreview: true });
  });
});
