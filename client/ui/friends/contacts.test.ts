import { describe, expect, it } from "vitest";
import type { Server, ServerMember } from "../../core/records/types";
import { contactOf, searchActions } from "./contacts";

describe("user search rows", () => {
  it.each([
    ["friends", "f1", true, ["open"]],
    ["friends", "f1", false, ["startMessage"]],
    ["blocked", null, false, ["blockedChip"]],
    ["none", null, false, ["sendRequest"]],
    ["rejected", "f1", false, ["sendRequest"]],
    ["incoming", "f1", false, ["acceptReject"]],
    // without a friendship id there is nothing to accept or withdraw
    ["incoming", null, false, []],
    ["outgoing", "f1", false, ["withdraw"]],
  ] as const)("%s (friendship %s, conversation %s) offers %j", (relationshipState, friendshipId, direct, actions) => {
    expect(searchActions({ relationshipState, friendshipId }, direct)).toEqual(actions);
  });
});

describe("contacts", () => {
  const server = (id: string, name: string) => ({ id, name }) as Server;
  const inside = (userId: string) => [{ userId } as ServerMember];
  it("lists the shared servers by name with their Turkish label, and reads an unknown status as offline", () => {
    const servers = [server("s1", "Zeta"), server("s2", "Alpha"), server("s3", "Mid"), server("s4", "Other")];
    const members = { s1: inside("u"), s2: inside("u"), s3: inside("u"), s4: inside("x") };
    const c = contactOf({ userId: "u", username: "u", displayName: "U", avatarUrl: null, status: "away?" }, null, servers, members);
    expect(c.sharedServerIds).toEqual(["s2", "s3", "s1"]);
    expect(c.sharedServersLabel).toBe("Alpha, Mid +1");
    expect(c.status).toBe("offline");
    expect(contactOf({ userId: "n", username: "n", displayName: "N", avatarUrl: null }, null, servers, members).sharedServersLabel).toBe("Ortak sunucu yok");
  });
});
