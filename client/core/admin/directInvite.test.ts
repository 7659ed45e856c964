import { afterEach, describe, expect, it, vi } from "vitest";
import { serverApi } from "../api/serverApi";
import { useServerStore } from "../servers/serverStore";
import { useSettingsStore } from "../settings/settingsStore";
import { member } from "../testing/records";
import { useToastStore } from "../toast/toastStore";
import { sendDirectInvite } from "./serverContent";

const WORKSPACE = { alreadyMember: "app.page.inviteMemberAlreadyThere", sent: "app.page.serverInviteSent" };
const toasts = () => useToastStore.getState().toasts.map((t) => `${t.kind}:${t.message}`);

afterEach(() => {
  vi.restoreAllMocks();
  useToastStore.setState({ toasts: [] });
  useServerStore.getState().reset();
});

describe("direct invites", () => {
  useSettingsStore.setState({ localePreference: "en" } as never);

  it.each([
    ["the moderation wording by default", undefined, "info:Ann is already in Lounge"],
    ["the workspace wording for the member list", WORKSPACE, "info:Ann is already in Lounge"],
  ])("someone already in the cached member list gets nothing sent, with %s", async (_name, wording, toast) => {
    useServerStore.getState().setMembers("s1", [member("ann")]);
    const send = vi.spyOn(serverApi, "sendDirectInvite");
    expect(await sendDirectInvite("s1", "ann", { name: "Ann", server: "Lounge" }, wording)).toEqual({ kind: "alreadyMember" });
    expect(send).not.toHaveBeenCalled();
    expect(toasts()).toEqual([toast]);
  });

  it("loads the member list when it is not cached, sends, and answers the conversation", async () => {
    vi.spyOn(serverApi, "getMembers").mockResolvedValue([member("bob")]);
    vi.spyOn(serverApi, "sendDirectInvite").mockResolvedValue({ invite: {} as never, conversationId: null });
    expect(await sendDirectInvite("s1", "ann", { name: "Ann", server: "Lounge" }, WORKSPACE)).toEqual({ kind: "sent", conversationId: null });
    expect(useServerStore.getState().members.s1!.map((m) => m.userId)).toEqual(["bob"]);
    expect(toasts()).toEqual(["success:Lounge invite was sent to Ann"]);
  });

  it("a refusal is toasted with the mapped error's fallback", async () => {
    useServerStore.getState().setMembers("s1", []);
    vi.spyOn(serverApi, "sendDirectInvite").mockRejectedValue(new Error("offline"));
    expect(await sendDirectInvite("s1", "ann", { name: "Ann", server: "Lounge" })).toEqual({ kind: "failed" });
    expect(toasts()[0]).toMatch(/^error:/);
  });
});
