import { describe, expect, it } from "vitest";
import type { Server } from "../../../core/records/types";
import { railOffersSettings } from "../ServerRail/ServerRail";
import { settingsSections } from "./ServerSettingsDialog";

const server = (permissions: string[], ownerId = "owner") =>
  ({ id: "s", name: "S", iconUrl: null, backgroundUrl: null, ownerId, currentUserPermissions: permissions }) as unknown as Server;

describe("who reaches the server settings", () => {
  it.each([
    ["the owner", server([], "me"), true],
    ["ManageServerSettings", server(["ManageServerSettings"]), true],
    ["ManageRoles", server(["ManageRoles"]), true],
    // The rail counts the two rights as such: an administrator without them gets no item there.
    ["Administrator alone", server(["Administrator"]), false],
    ["ManageInvites alone", server(["ManageInvites"]), false],
    ["nothing", server([]), false],
  ])("the rail menu with %s: %s", (_, s, expected) => {
    expect(railOffersSettings(s, "me")).toBe(expected);
  });

  it.each([
    [server([]), ["general"]],
    [server(["CreateInvites"]), ["general", "invites"]],
    [server(["ManageInvites"]), ["general", "invites"]],
    [server(["Administrator"]), ["general", "invites"]],
  ])("sections %#", (s, expected) => {
    expect(settingsSections(s, "me")).toEqual(expected);
  });
});
