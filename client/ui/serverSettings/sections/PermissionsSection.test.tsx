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
  // An empty rule as the service holds it: the settings section sends it back untouched.
  { targetType: "Member", targetRoleId: null, targetUserId: "u2", allowPermissions: [], denyPermissions: [] },
];

const toggle = (p: string) => document.querySelector<HTMLButtonElement>(`.settings-rule .permission-toggle[data-permission="${p}"]`)!;
const button = (key: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === t(key))!;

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
  it("edits a category's rules: new rules target the highest role, clicks go allow then deny, rights one lacks stay fixed, and all rules are sent", async () => {
    render(<PermissionsSection serverId="s1" />);
    const surface = document.querySelector<HTMLSelectElement>('select[name="surface"]')!;
    // Categories by position.
    expect([...surface.options].slice(1).map((o) => o.value)).toEqual(["cat-a", "cat-b"]);
    fireEvent.change(surface, { target: { value: "cat-a" } });
    await waitFor(() => expect(document.querySelectorAll(".settings-rule")).toHaveLength(1));

    fireEvent.click(button("serverSettings.permissions.newRule"));
    const rules = document.querySelectorAll(".settings-rule");
    expect(rules).toHaveLength(2);
    expect(rules[1]!.querySelector<HTMLSelectElement>("select")!.value).toBe("Role");

    const send = () => [...rules[1]!.querySelectorAll<HTMLButtonElement>('.permission-toggle[data-permission="SendMessages"]')][0]!;
    fireEvent.click(send());
    expect(send().dataset.state).toBe("allow");
    fireEvent.click(send());
    expect(send().dataset.state).toBe("deny");
    expect(toggle("BanMembers").disabled).toBe(true);

    fireEvent.click(button("serverSettings.permissions.save"));
    await waitFor(() => expect(replace).toHaveBeenCalled());
    expect(replace.mock.calls[0]).toEqual([
      "s1",
      "cat-a",
      [stored[0], { targetType: "Role", targetRoleId: "helpers", targetUserId: null, allowPermissions: [], denyPermissions: ["SendMessages"] }],
    ]);
  });
});
