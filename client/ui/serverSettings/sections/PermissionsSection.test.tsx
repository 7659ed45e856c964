import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { serverApi } from "../../../core/api/serverApi";
import type { Channel, ChannelCategory, PermissionOverride, Server } from "../../../core/records/types";
import * as loader from "../../../core/servers/serverLoader";
import { useServerStore } from "../../../core/servers/serverStore";
import { useAuthStore } from "../../../core/session/authStore";
import { member, role } from "../../../core/testing/records";
import { t } from "../../i18n";
import { PermissionsSection } from "./PermissionsSection";

const stored: PermissionOverride[] = [
  // An empty rule as the service may hold it: it is not sent back.
  { targetType: "Member", targetRoleId: null, targetUserId: "u2", allowPermissions: [], denyPermissions: [] },
];

const cards = () => [...document.querySelectorAll<HTMLElement>(".permission-rule-card")];
const toggle = (card: HTMLElement, side: "allow" | "deny", p: string) =>
  card.querySelector<HTMLButtonElement>(`.permission-rule-group.is-${side} .permission-toggle[data-permission="${p}"]`)!;
const button = (key: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === t(key))!;
const pick = (label: string, value: string) => {
  const select = [...document.querySelectorAll<HTMLLabelElement>(".permission-pickers label")].find((l) => l.textContent?.startsWith(label))!.querySelector("select")!;
  fireEvent.change(select, { target: { value } });
};

let replace: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  const s = useServerStore.getState();
  s.reset();
  // The user edits channels and sees everything about them, but holds no right to ban.
  s.setServers([{ id: "s1", name: "S", ownerId: "owner", currentUserPermissions: ["EditChannels", "ViewChannel", "SendMessages"] } as unknown as Server]);
  s.setRoles("s1", [role("everyone", 0, { isSystemDefault: true }), role("helpers", 2), role("fans", 1)]);
  s.setMembers("s1", [member("me"), member("u2")]);
  s.setCategories("s1", [{ id: "cat-b", serverId: "s1", name: "B", position: 2 }, { id: "cat-a", serverId: "s1", name: "A", position: 1 }] as ChannelCategory[]);
  s.setChannels("s1", [] as Channel[]);
  useAuthStore.setState({ user: { id: "me", username: "me", displayName: "Me", avatarUrl: null } as never });
  vi.spyOn(serverApi, "getCategoryPermissions").mockResolvedValue(structuredClone(stored));
  replace = vi.spyOn(serverApi, "replaceCategoryPermissions").mockResolvedValue(undefined as never);
  vi.spyOn(loader, "reloadServer").mockResolvedValue(undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("permissions section", () => {
  it("edits a category's rules in the sidebar's editor: everyone first, no target twice, back to neutral, only rules that say something are sent", async () => {
    render(<PermissionsSection serverId="s1" />);
    const surface = document.querySelector<HTMLSelectElement>('select[name="surface"]')!;
    // Categories by position.
    expect([...surface.options].slice(1).map((o) => o.value)).toEqual(["cat-a", "cat-b"]);
    fireEvent.change(surface, { target: { value: "cat-a" } });
    await waitFor(() => expect(cards()).toHaveLength(2));
    expect(cards().map((c) => c.dataset.rule)).toEqual(["Everyone::", "Member::u2"]);

    pick(t("channelSidebar.permissions.addRoleRule"), "helpers");
    pick(t("channelSidebar.permissions.addRoleRule"), "helpers");
    expect(cards().map((c) => c.dataset.rule)).toEqual(["Everyone::", "Member::u2", "Role:helpers:"]);

    const role = () => cards()[2]!;
    fireEvent.click(toggle(role(), "allow", "SendMessages"));
    fireEvent.click(toggle(role(), "deny", "SendMessages"));
    expect([toggle(role(), "allow", "SendMessages").getAttribute("aria-pressed"), toggle(role(), "deny", "SendMessages").getAttribute("aria-pressed")]).toEqual(["false", "true"]);
    fireEvent.click(toggle(role(), "deny", "SendMessages"));
    expect(toggle(role(), "deny", "SendMessages").getAttribute("aria-pressed")).toBe("false");
    fireEvent.click(toggle(cards()[0]!, "deny", "SendMessages"));
    fireEvent.click(toggle(role(), "allow", "ViewChannel"));
    expect(toggle(role(), "allow", "BanMembers").disabled).toBe(true);

    fireEvent.click(button("serverSettings.permissions.save"));
    await waitFor(() => expect(replace).toHaveBeenCalled());
    expect(replace.mock.calls[0]).toEqual([
      "s1",
      "cat-a",
      [
        { targetType: "Everyone", targetRoleId: null, targetUserId: null, allowPermissions: [], denyPermissions: ["SendMessages"] },
        { targetType: "Role", targetRoleId: "helpers", targetUserId: null, allowPermissions: ["ViewChannel"], denyPermissions: [] },
      ],
    ]);
  });
});
