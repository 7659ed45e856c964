import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { serverApi } from "../../../core/api/serverApi";
import type { Server } from "../../../core/records/types";
import * as loader from "../../../core/servers/serverLoader";
import { useServerStore } from "../../../core/servers/serverStore";
import { useAuthStore } from "../../../core/session/authStore";
import { member, role } from "../../../core/testing/records";
import { t } from "../../i18n";
import { RolesSection } from "./RolesSection";

// "me" holds "mods" (rank 5) with ManageRoles: "top" and "mods" are out of reach.
const ROLES = [role("everyone", 0, { isSystemDefault: true, name: "@everyone" }), role("top", 9), role("mods", 5), role("helpers", 3), role("fans", 1)];
const ROW_HEIGHT = 30;

const rowOf = (id: string) => document.querySelector<HTMLElement>(`.role-row[data-role-id="${id}"]`)!;
const nameInput = () => document.querySelector<HTMLInputElement>('input[name="roleName"]')!;
const saveButton = () => [...document.querySelectorAll("button")].find((b) => b.textContent === t("serverSettings.roles.save"))!;

beforeAll(() => {
  // jsdom has no PointerEvent; a mouse event carries the same coordinates.
  if (!("PointerEvent" in window)) Object.assign(window, { PointerEvent: MouseEvent });
});

let reorder: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  useServerStore.getState().reset();
  useServerStore.getState().setServers([{ id: "s1", name: "S", ownerId: "owner", currentUserPermissions: ["ManageRoles"] } as unknown as Server]);
  useServerStore.getState().setRoles("s1", ROLES);
  useServerStore.getState().setMembers("s1", [member("me", { roleIds: ["mods"] })]);
  useAuthStore.setState({ user: { id: "me", username: "me", displayName: "Me", avatarUrl: null } as never });
  reorder = vi.spyOn(serverApi, "reorderRoles").mockResolvedValue(undefined);
  vi.spyOn(loader, "reloadServer").mockResolvedValue(undefined);
  // Rows stacked in list order, so a pointer height names a place in the list.
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const rows = [...document.querySelectorAll(".role-row")];
    const top = rows.indexOf(this) * ROW_HEIGHT;
    return { top, bottom: top + ROW_HEIGHT, height: ROW_HEIGHT, left: 0, right: 200, width: 200, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("roles section", () => {
  it("lists roles highest first, selects the first, and locks the editor of roles at or above one's rank", () => {
    render(<RolesSection serverId="s1" />);
    expect([...document.querySelectorAll<HTMLElement>(".role-row")].map((r) => r.dataset.roleId)).toEqual(["top", "mods", "helpers", "fans", "everyone"]);
    expect(rowOf("top").getAttribute("aria-pressed")).toBe("true");
    expect([nameInput().disabled, saveButton().disabled]).toEqual([true, true]);

    fireEvent.click(rowOf("mods"));
    expect(nameInput().value).toBe("mods");
    expect(nameInput().disabled).toBe(true);

    fireEvent.click(rowOf("helpers"));
    expect([nameInput().disabled, saveButton().disabled]).toEqual([false, false]);
    fireEvent.change(nameInput(), { target: { value: "   " } });
    expect(saveButton().disabled).toBe(true);
  });

  it("the default role keeps its name and look and only its permissions change", () => {
    render(<RolesSection serverId="s1" />);
    fireEvent.click(rowOf("everyone"));
    const input = (name: string) => document.querySelector<HTMLInputElement>(`.role-editor input[name="${name}"]`)!;
    expect([nameInput().disabled, input("mentionable").disabled, input("SendMessages").disabled]).toEqual([true, true, false]);
    expect([...document.querySelectorAll(".role-editor button")].some((b) => b.textContent === t("serverSettings.roles.delete"))).toBe(false);
  });

  it.each([
    ["dropped above the locked roles, a role lands just below them", "fans", 10, ["top", "mods", "fans", "helpers"]],
    ["dropped onto its own place, nothing is sent", "helpers", 85, null],
  ])("drag: %s", (_name, id, toY, expected) => {
    render(<RolesSection serverId="s1" />);
    const row = rowOf(id);
    const startY = [...document.querySelectorAll(".role-row")].indexOf(row) * ROW_HEIGHT + 15;
    fireEvent.pointerDown(row, { clientY: startY, button: 0 });
    fireEvent.pointerMove(row, { clientY: startY - 3 });
    expect(document.body.classList.contains("is-role-dragging")).toBe(false);
    fireEvent.pointerMove(row, { clientY: toY });
    expect(document.body.classList.contains("is-role-dragging")).toBe(true);
    expect(document.querySelectorAll(".role-drop-slot")).toHaveLength(1);
    fireEvent.pointerUp(row, { clientY: toY });
    expect(document.body.classList.contains("is-role-dragging")).toBe(false);
    if (expected) expect(reorder).toHaveBeenCalledWith("s1", expected);
    else expect(reorder).not.toHaveBeenCalled();
  });

  it("a role out of reach does not drag, and Alt+arrows move the ones in reach", () => {
    render(<RolesSection serverId="s1" />);
    fireEvent.pointerDown(rowOf("top"), { clientY: 15, button: 0 });
    fireEvent.pointerMove(rowOf("top"), { clientY: 100 });
    expect(document.body.classList.contains("is-role-dragging")).toBe(false);
    fireEvent.keyDown(rowOf("helpers"), { key: "ArrowUp", altKey: true });
    expect(reorder).not.toHaveBeenCalled();
    fireEvent.keyDown(rowOf("helpers"), { key: "ArrowDown", altKey: true });
    expect(reorder).toHaveBeenCalledWith("s1", ["top", "mods", "fans", "helpers"]);
  });
});
