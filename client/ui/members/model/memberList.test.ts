import { describe, expect, it } from "vitest";
import { member } from "../../../core/testing/records";
import type { Role } from "../../../core/records/types";
import { footerLabel, memberRows, nextStep, wantsMore, withOwnPresence, type DirectoryView } from "./memberList";

const role = (id: string, position: number, over: Partial<Role> = {}): Role => ({
  id, name: id, colorHex: null, permissions: [], position, isSystemDefault: false, displaySeparately: false, mentionable: false, ...over,
});
const roles = [
  role("everyone", 0, { isSystemDefault: true, displaySeparately: true }),
  role("mods", 5, { displaySeparately: true }),
  role("admins", 9, { displaySeparately: true }),
  role("regulars", 3),
];

/** The rows as short text: "#title(count)" and member ids. */
const shape = (rows: ReturnType<typeof memberRows>) => rows.map((r) => (r.kind === "title" ? `#${r.title}${r.count === null ? "" : `(${r.count})`}` : r.member.userId));

describe("member list rows", () => {
  const people = [
    member("zed", { displayName: "Zed", roleIds: ["mods"] }),
    member("amy", { displayName: "amy", roleIds: ["mods", "admins"] }),
    member("bo", { displayName: "Bo", roleIds: ["regulars"] }),
    member("al", { displayName: "Al", nickname: "Cleo" }),
    member("off-mod", { displayName: "Aaron", roleIds: ["admins"], status: "offline" }),
    member("off-plain", { displayName: "Abe", status: "offline" }),
    member("off-reg", { displayName: "Zoe", roleIds: ["regulars"], status: "offline" }),
    member("idle", { displayName: "Ida", status: "idle" }),
  ];

  it.each([
    {
      name: "complete directory: role groups by position with counts, online by label, offline by rank then label",
      drawn: 120,
      complete: true,
      want: ["#admins(1)", "amy", "#mods(1)", "zed", "#members.group.online(3)", "bo", "al", "idle", "#members.group.offline(3)", "off-mod", "off-reg", "off-plain"],
    },
    {
      name: "more pages to come: no counts, since a partial size would mislead",
      drawn: 120,
      complete: false,
      want: ["#admins", "amy", "#mods", "zed", "#members.group.online", "bo", "al", "idle", "#members.group.offline", "off-mod", "off-reg", "off-plain"],
    },
    { name: "the cut falls inside a group and later groups are not titled", drawn: 3, complete: true, want: ["#admins(1)", "amy", "#mods(1)", "zed", "#members.group.online(3)", "bo"] },
  ])("$name", ({ drawn, complete, want }) => {
    expect(shape(memberRows(people, roles, drawn, complete))).toEqual(want);
  });

  it("an offline member is never placed in a role group even when the role is shown separately", () => {
    const rows = shape(memberRows([member("m", { roleIds: ["admins"], status: "offline" })], roles, 120, true));
    expect(rows).toEqual(["#members.group.offline(1)", "m"]);
  });

  it("the user's own entry shows the presence others see, offline while the hub is down", () => {
    const list = [member("me", { status: "online" }), member("you")];
    expect(withOwnPresence(list, "me", "offline").map((m) => m.status)).toEqual(["offline", "online"]);
    expect(withOwnPresence(list, "me", "online")).toBe(list);
    expect(withOwnPresence(list, null, "offline")).toBe(list);
  });
});

describe("drawing in steps", () => {
  it("300 loaded members draw 120, 200, 280, 300, and only then is the next page fetched", () => {
    const seen: (number | string)[] = [];
    let v: DirectoryView = { drawn: 120, loaded: 300, hasNextPage: true, loading: false };
    for (;;) {
      seen.push(v.drawn);
      const step = nextStep(v);
      if (step.kind !== "draw") {
        seen.push(step.kind);
        break;
      }
      v = { ...v, drawn: step.drawn };
    }
    expect(seen).toEqual([120, 200, 280, 300, "fetch"]);
  });

  it.each([
    [{ drawn: 120, loaded: 300, hasNextPage: true, loading: false }, "members.loadMore.render", "draw"],
    [{ drawn: 300, loaded: 300, hasNextPage: true, loading: false }, "members.loadMore.fetch", "fetch"],
    [{ drawn: 300, loaded: 300, hasNextPage: true, loading: true }, "common.loading", "none"],
    [{ drawn: 120, loaded: 40, hasNextPage: false, loading: false }, null, "none"],
  ])("footer and step for %o", (view, label, step) => {
    expect(footerLabel(view)).toBe(label);
    expect(nextStep(view).kind).toBe(step);
  });

  it.each([
    [528, 480, 0, true],
    [1000, 480, 0, false],
    [2000, 480, 1280, true],
    [2000, 480, 1279, false],
  ])("content %i high in a %i panel scrolled to %i wants more: %s", (height, client, top, want) => {
    expect(wantsMore(height, client, top)).toBe(want);
  });
});
