import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { ConversationSummary, Server } from "../../../core/records/types";
import { useConversationStore } from "../../../core/conversations/conversationStore";
import { useServerStore } from "../../../core/servers/serverStore";
import { useSettingsStore } from "../../../core/settings/settingsStore";
import { channel } from "../../../core/testing/records";
import { useWorkspaceStore } from "../../../core/workspace/workspaceStore";
import { QuickSwitcher } from "./QuickSwitcher";
import { buildEntries, rankEntries, SWITCHER_LIMIT, type SwitcherEntry } from "./switcherEntries";

const server = (id: string, name: string): Server =>
  ({ id, name, iconUrl: null, backgroundUrl: null, ownerId: "x", currentUserPermissions: [] }) as unknown as Server;
const view = { effectivePermissions: ["ViewChannel"] };
const texts = { untitled: "Untitled", direct: "Direct", group: (n: number) => `Group ${n}` };
const names = (rows: SwitcherEntry[]) => rows.map((r) => r.name);

describe("switcher ranking", () => {
  const entries = buildEntries(
    [server("s1", "Lounge")],
    {
      s1: [
        channel("c1", { name: "xxdev", ...view }),
        channel("c2", { name: "devops", ...view }),
        channel("c3", { name: "dev", ...view }),
        channel("c4", { name: "dev-hidden", effectivePermissions: [] }),
      ],
    },
    [],
    null,
    texts,
  );

  it("ranks equal above prefix above substring, ties in build order", () => {
    expect(names(rankEntries(entries, "  DEV "))).toEqual(["dev", "devops", "xxdev"]);
  });

  it("drops channels the user cannot view and keeps build order for an empty query", () => {
    expect(names(rankEntries(entries, ""))).toEqual(["Lounge", "xxdev", "devops", "dev"]);
    expect(names(rankEntries(entries, "nothing"))).toEqual([]);
  });

  it("cuts to thirty rows", () => {
    const many = buildEntries([server("s", "srv")], { s: Array.from({ length: 40 }, (_, i) => channel(`c${i}`, { name: `room${i}`, ...view })) }, [], null, texts);
    expect(rankEntries(many, "room")).toHaveLength(SWITCHER_LIMIT);
    expect(rankEntries(many, "")).toHaveLength(SWITCHER_LIMIT);
  });

  it("names conversations by their name, else the other members, else untitled", () => {
    const member = (userId: string, displayName: string, username = userId) => ({ userId, username, displayName, avatarUrl: null, status: "online" as const, isOwner: false });
    const convo = (id: string, over: Partial<ConversationSummary>): ConversationSummary =>
      ({ id, type: "direct", name: null, members: [], lastMessage: null, lastMessageAt: null, updatedAt: "2026-01-01", ...over }) as ConversationSummary;
    const rows = buildEntries(
      [],
      {},
      [
        convo("a", { type: "group", name: " Team ", members: [member("me", "Me"), member("b", "Bo")] }),
        convo("b", { members: [member("me", "Me"), member("c", "", "carl")] }),
        convo("c", { members: [member("me", "Me")] }),
      ],
      "me",
      texts,
    );
    expect(rows.map((r) => [r.name, r.detail])).toEqual([
      ["Team", "Group 2"],
      ["carl", "Direct"],
      ["Untitled", "Direct"],
    ]);
  });
});

describe("QuickSwitcher", () => {
  beforeEach(() => {
    useSettingsStore.setState({ localePreference: "en" } as never);
    useServerStore.getState().reset();
    useServerStore.getState().setServers([server("s1", "Lounge"), server("s2", "Studio")]);
    useServerStore.getState().setChannels("s1", [channel("c1", { name: "general", ...view })]);
    useServerStore.getState().setChannels("s2", [channel("v1", { name: "voice room", type: "voice", ...view })]);
    useConversationStore.setState({ summaries: {} });
    useWorkspaceStore.getState().reset();
    useWorkspaceStore.getState().setActiveWorkspace("friends");
  });
  afterEach(cleanup);

  const open = () => act(() => void fireEvent.keyDown(window, { key: "k", ctrlKey: true }));
  const input = () => screen.getByPlaceholderText("Search servers, channels, conversations…");
  const active = () => document.querySelector(".quick-switcher-row.is-active .quick-switcher-name")?.textContent;

  it("toggles with Ctrl+K and closes with Escape", () => {
    render(<QuickSwitcher />);
    open();
    expect(input()).toBeTruthy();
    open();
    expect(screen.queryByRole("dialog")).toBeNull();
    open();
    fireEvent.keyDown(input(), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("moves the highlight with wrap-around and opens a voice channel without joining it", () => {
    render(<QuickSwitcher />);
    open();
    expect(active()).toBe("Lounge");
    fireEvent.keyDown(input(), { key: "ArrowUp" });
    expect(active()).toBe("voice room");
    fireEvent.keyDown(input(), { key: "ArrowDown" });
    expect(active()).toBe("Lounge");
    fireEvent.keyDown(input(), { key: "ArrowUp" });
    fireEvent.keyDown(input(), { key: "Enter" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(useWorkspaceStore.getState().activeWorkspace).toBe("server");
    expect(useServerStore.getState().activeServerId).toBe("s2");
    expect(useServerStore.getState().activeChannelId).toBe("v1");
  });

  it("typing resets the highlight and an empty result says so", () => {
    render(<QuickSwitcher />);
    open();
    fireEvent.keyDown(input(), { key: "ArrowDown" });
    fireEvent.change(input(), { target: { value: "gen" } });
    expect(active()).toBe("general");
    fireEvent.change(input(), { target: { value: "zzz" } });
    expect(screen.getByText("No results.")).toBeTruthy();
  });
});
