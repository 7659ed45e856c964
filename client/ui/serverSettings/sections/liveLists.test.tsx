import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { serverApi } from "../../../core/api/serverApi";
import { useServerActivityStore } from "../../../core/realtime/serverActivity";
import { useSettingsStore } from "../../../core/settings/settingsStore";
import { BansSection } from "./BansSection";

useSettingsStore.setState({ localePreference: "en" } as never);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const ban = (userId: string) => ({
  id: `b-${userId}`,
  userId,
  username: userId,
  displayName: userId,
  reason: null,
  actorDisplayName: "Owner",
  createdAt: "2026-01-01T00:00:00Z",
  isActive: true,
  liftedAt: null,
});
const listed = () => [...document.querySelectorAll<HTMLElement>(".ban-item")].map((e) => e.dataset.userId);

describe("lists of the server settings dialog", () => {
  it("read again when the hub reports a change in their server, and keep their rows when that read fails", async () => {
    const getBans = vi.spyOn(serverApi, "getBans").mockResolvedValueOnce([ban("ann")] as never);
    render(<BansSection serverId="s1" />);
    await waitFor(() => expect(listed()).toEqual(["ann"]));

    act(() => useServerActivityStore.getState().bump("s2"));
    expect(getBans).toHaveBeenCalledTimes(1);

    getBans.mockResolvedValueOnce([ban("ann"), ban("bob")] as never);
    act(() => useServerActivityStore.getState().bump("s1"));
    await waitFor(() => expect(listed()).toEqual(expect.arrayContaining(["ann", "bob"])));

    getBans.mockRejectedValueOnce(new Error("offline"));
    act(() => useServerActivityStore.getState().bump("s1"));
    await waitFor(() => expect(getBans).toHaveBeenCalledTimes(3));
    expect(listed()).toHaveLength(2);
  });
});
