import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Server } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { channel, message } from "../../../core/testing/records";
import { useToastStore } from "../../../core/toast/toastStore";
import { ForwardDialog, forwardTargets } from "./ForwardDialog";
import { readReactors } from "./ReactionDetailsDialog";

const server = (id: string, name: string): Server => ({
  id,
  name,
  iconUrl: null,
  backgroundUrl: null,
  ownerId: "owner",
  vanityCode: null,
  currentUserPermissions: [],
  memberCount: 1,
  createdAt: "2026-01-01T00:00:00Z",
});
const send = ["ViewChannel", "SendMessages"];

afterEach(cleanup);

describe("forward targets", () => {
  it("keeps text channels the user may write in, except the source, grouped in server and channel order", () => {
    const groups = forwardTargets(
      [server("s2", "Second"), server("s1", "First"), server("s3", "Empty")],
      {
        s1: [
          channel("b", { position: 2, effectivePermissions: send }),
          channel("a", { position: 1, effectivePermissions: ["Administrator"] }),
          channel("src", { effectivePermissions: send }),
          channel("mute", { effectivePermissions: ["ViewChannel"] }),
          channel("voice", { type: "voice", effectivePermissions: send }),
        ],
        s2: [channel("x", { serverId: "s2", effectivePermissions: send })],
        s3: [],
      },
      "src",
    );
    expect(groups.map((g) => [g.server.id, g.channels.map((c) => c.id)])).toEqual([
      ["s2", ["x"]],
      ["s1", ["a", "b"]],
    ]);
  });

  it("refuses a sixth channel and keeps five picked", () => {
    useServerStore.getState().setServers([server("s1", "One")]);
    useServerStore.getState().setChannels("s1", Array.from({ length: 6 }, (_, i) => channel(`c${i + 2}`, { position: i, effectivePermissions: send })));
    const view = render(<ForwardDialog channelId="c1" message={message("m1")} onClose={() => undefined} />);
    for (const box of view.container.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')) fireEvent.click(box);
    expect(view.container.querySelectorAll("input:checked")).toHaveLength(5);
    expect(useToastStore.getState().toasts.map((t) => t.message)).toContain("You can pick at most 5 channels.");
    expect(view.getByText("Forward (5)")).toBeTruthy();
  });
});

describe("reaction details answer", () => {
  const ada = { userId: "u1", username: "ada", displayName: "Ada", avatarUrl: null, isCurrentUser: true };
  it.each([
    ["the matching entry of reactions", { reactions: [{ key: "x", users: [] }, { key: "👍", users: [ada] }] }],
    ["a plain users list", { users: [ada] }],
    ["a bare list", [ada]],
  ])("reads %s", (_, answer) => {
    expect(readReactors(answer, "👍")).toEqual([ada]);
  });
});
