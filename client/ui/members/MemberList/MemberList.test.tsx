import { cleanup, render, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeService } from "../../../core/testing/fakeService";
import { signInTestUser } from "../../../core/testing/signedIn";
import { member } from "../../../core/testing/records";

const service = new FakeService();
vi.stubEnv("VITE_API_ORIGIN", await service.start());
afterAll(() => service.stop());

const { MemberList } = await import("./MemberList");
const { useServerStore } = await import("../../../core/servers/serverStore");
const { useRealtimeStore } = await import("../../../core/realtime/realtimeStore");
const { usePresenceStore } = await import("../../../core/presence/presenceStore");
const { useToastStore } = await import("../../../core/toast/toastStore");

const server = { id: "s1", name: "Lounge", iconUrl: null, backgroundUrl: null, ownerId: "me", currentUserPermissions: [], memberCount: 3 };
const PAGE = "GET /api/servers/s1/members/directory";
const titles = () => [...document.querySelectorAll(".member-group-title")].map((h) => h.textContent);

beforeEach(async () => {
  service.reset();
  await signInTestUser();
  useServerStore.getState().reset();
  useServerStore.getState().setServers([server as never]);
  useServerStore.getState().setRoles("s1", []);
  useServerStore.getState().setMemberDirectoryPage("s1", { members: [member("me"), member("ann", { status: "offline" })], nextCursor: "c2" });
});
afterEach(cleanup);

// jsdom lays nothing out, so the panel always counts as not filled and asks for the next step itself.
describe("member list paging", () => {
  it("an unfilled panel fetches the next page, and the group sizes appear once it is the last", async () => {
    useRealtimeStore.setState({ status: "connected" });
    usePresenceStore.setState({ preference: "dnd" });
    service.on(PAGE, () => ({ status: 200, body: { members: [member("bea", { status: "idle" })], nextCursor: null } }));
    render(<MemberList server={server as never} />);
    expect(titles()).toEqual(["Online", "Offline"]);
    await waitFor(() => expect(titles()).toEqual(["Online — 2", "Offline — 1"]));
    expect(service.count(PAGE)).toBe(1);
    const own = document.querySelector('[data-user-id="me"] .member-card-status')!.textContent;
    expect(own).toBe("Do not disturb");
    expect(document.querySelector(".member-list-more")).toBeNull();
  });

  it("a refused page is toasted once and not fetched again on its own; the own row is offline while the hub is down", async () => {
    useRealtimeStore.setState({ status: "disconnected" });
    usePresenceStore.setState({ preference: "online" });
    service.on(PAGE, () => ({ status: 500, body: { code: "x" } }));
    render(<MemberList server={server as never} />);
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(["The member directory could not be loaded."]));
    await new Promise((r) => setTimeout(r, 100));
    expect(service.count(PAGE)).toBe(1);
    expect(document.querySelector(".member-list-more")!.textContent).toBe("Load more people");
    expect(document.querySelector('[data-user-id="me"]')!.classList.contains("is-offline")).toBe(true);
  });
});
