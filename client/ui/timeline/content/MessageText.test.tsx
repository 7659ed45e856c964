import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { member } from "../../../core/testing/records";
import { useServerStore } from "../../../core/servers/serverStore";
import { useExternalLinkStore } from "../../shell/ExternalLink/externalLinkStore";
import { LinkPreviewCard } from "./LinkPreview";
import { MessageText } from "./MessageText";

const ADA = "11111111-2222-3333-4444-555555555555";
const MODS = "aaaaaaaa-2222-3333-4444-555555555555";
const GHOST = "99999999-2222-3333-4444-555555555555";

beforeEach(() => {
  useServerStore.getState().setMembers("s1", [member(ADA, { displayName: "Ada", nickname: "Countess" })]);
  useServerStore.getState().setRoles("s1", [
    { id: MODS, name: "Mods", colorHex: "#E67E22", permissions: [], position: 1, isSystemDefault: false, displaySeparately: false, mentionable: true },
  ]);
  useExternalLinkStore.getState().clear();
});
afterEach(cleanup);

const shown = (content: string) => render(<MessageText content={content} serverId="s1" onMentionClick={() => undefined} />).container;

describe("message text", () => {
  it.each([
    ["<img src=x onerror=alert(1)>", "img"],
    ["<script>window.hacked = 1</script>", "script"],
    ['<a href="javascript:alert(1)">x</a>', "a"],
    ["<@<img src=x onerror=alert(1)>>", "img"],
  ])("%s stays text", (content, tag) => {
    const root = shown(content);
    expect(root.querySelector(tag)).toBeNull();
    expect(root.textContent).toBe(content);
  });

  it("names mentions, colours roles and falls back for unknown ids", () => {
    const root = shown(`hi <@${ADA}> <@&${MODS}> <@${GHOST}> <@&${GHOST}>`);
    const pills = [...root.querySelectorAll(".mention-pill")].map((e) => e.textContent);
    expect(pills).toEqual(["@Countess", "@Mods", "@mention", "@role"]);
    expect(root.querySelector(".mention-pill.is-role.has-color")).not.toBeNull();
  });

  it("marks broadcast words only where they stand alone", () => {
    const root = shown("@everyone a@here @Here @everyones");
    expect([...root.querySelectorAll(".is-broadcast")].map((e) => e.textContent)).toEqual(["@everyone", "@Here"]);
  });

  it("links web addresses without trailing punctuation and asks before leaving", () => {
    const root = shown("see (https://ex.test/a_(b)). and javascript:alert(1)");
    const links = root.querySelectorAll("a.message-inline-link");
    expect([...links].map((a) => a.textContent)).toEqual(["https://ex.test/a_(b)"]);
    expect(root.textContent).toBe("see (https://ex.test/a_(b)). and javascript:alert(1)");
    fireEvent.click(links[0]!);
    expect(useExternalLinkStore.getState().pendingLink?.url).toBe("https://ex.test/a_(b)");
  });
});

describe("link preview card", () => {
  it("shows a hostile title and description as text", () => {
    const { container } = render(
      <LinkPreviewCard
        preview={{ url: "https://www.ex.test/p", title: "<script>alert(1)</script>", description: "<img src=x onerror=alert(2)>", siteName: null, imageUrl: null }}
      />,
    );
    expect(container.querySelector("script, img")).toBeNull();
    expect(container.querySelector(".link-preview-title")?.textContent).toBe("<script>alert(1)</script>");
    expect(container.querySelector(".link-preview-site")?.textContent).toBe("ex.test");
  });

  it("can be hidden while it is still loading, and once resolved", () => {
    const preview = { url: "https://ex.test/", title: "T", description: null, siteName: null, imageUrl: null };
    for (const props of [{ preview: null, loading: true }, { preview }]) {
      let dismissed = 0;
      const { container } = render(<LinkPreviewCard {...props} onDismiss={() => dismissed++} />);
      fireEvent.click(container.querySelector(".link-preview-dismiss")!);
      expect(dismissed).toBe(1);
      cleanup();
    }
  });
});
