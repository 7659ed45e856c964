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

  it.each([
    ["fails", () => Promise.reject(new Error("offline"))],
    ["comes back without a body", () => Promise.resolve(undefined)],
    ["comes back with nothing to show", () => Promise.resolve({ url: "https://a.test", title: " ", description: null, siteName: null, imageUrl: null })],
  ])("ends the loading state when the request %s", async (_, answer) => {
    vi.useFakeTimers();
    vi.mocked(linkPreviewApi.resolve).mockImplementationOnce(answer as never);
    const seen: unknown[] = [];
    const resolver = new LinkPreviewResolver((state) => seen.push(state));
    resolver.setText("look https://a.test");
    expect(seen.at(-1)).toMatchObject({ resolving: true });
    await vi.advanceTimersByTimeAsync(LINK_PREVIEW_DELAY_MS);
    expect(seen.at(-1)).toEqual({ url: "https://a.test", preview: null, suppressed: false, resolving: false });
    expect(resolver.sendFields()).toEqual({});
  });
});
