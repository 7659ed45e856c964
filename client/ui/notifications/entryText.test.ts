import { describe, expect, it } from "vitest";
import { translate, type Translate } from "../i18n";
import { item } from "./testItem";
import { avatarLetter, contextLine, headline, kindLabel, preview } from "./entryText";

const t: Translate = (key, values) => translate("en", key, values);

describe("entry text per kind", () => {
  it.each([
    ["channelTag", "Bob", "", "Mention", "Bob mentioned you"],
    ["channelTag", null, "", "Mention", "Someone mentioned you"],
    ["reply", "Bob", "", "Reply", "Bob replied to your message"],
    ["reaction", "  Bob  ", "", "Reaction", "Bob reacted to your message"],
    ["friendRequest", "Bob", "", "Friend", "Bob sent you a friend request"],
    ["friendAccepted", "Bob", "", "Friend", "Bob accepted your request"],
    ["conversation", "Bob", "Weekend", "Conversation", "Weekend"],
    ["conversation", "Bob", null, "Conversation", "New conversation activity"],
    ["conversationVoicePing", "Bob", "Weekend", "Call", "Weekend"],
    ["conversationVoicePing", "Bob", null, "Call", "Voice conversation invite"],
    ["system", "Bob", null, "Notification", "Bob"],
    ["system", " ", null, "Notification", "New notification"],
  ] as const)("%s by %j in %j: %s / %s", (type, actor, conversation, kind, text) => {
    const entry = item({ type, actorDisplayName: actor, conversationName: conversation });
    expect(kindLabel(t, entry)).toBe(kind);
    expect(headline(t, entry)).toBe(text);
  });

  it("prefers the service's own title over every built headline", () => {
    expect(headline(t, item({ type: "reply", title: "  Custom title ", actorDisplayName: "Bob" }))).toBe("Custom title");
    expect(headline(t, item({ type: "conversation", title: " ", conversationName: "Team" }))).toBe("Team");
  });

  it.each([
    [{ preview: " hi there ", body: "body" }, "hi there"],
    [{ preview: " ", body: " body " }, "body"],
    [{ type: "channelTag" as const }, "Open the notification to see the latest chat details."],
    [{ type: "reply" as const }, "Open the notification to see the details."],
  ])("preview of %j is %j", (over, text) => {
    expect(preview(t, item(over))).toBe(text);
  });

  it.each([
    [{ actorDisplayName: "bob" }, "B"],
    [{ actorDisplayName: " ", serverName: "ünite" }, "Ü"],
    [{ channelName: "general" }, "G"],
    [{ actorDisplayName: "🎉 party" }, "🎉"],
    [{}, "V"],
  ])("avatar letter of %j is %s", (over, letter) => {
    expect(avatarLetter(item(over))).toBe(letter);
  });
});

describe("context line", () => {
  const loaded = {
    servers: [{ id: "s1", name: "Loaded server" } as never],
    channels: { s1: [{ id: "c1", name: "general" } as never] },
  };
  it.each([
    [{ serverId: "s1", serverName: "Named", channelId: "c1", channelName: "news" }, "Named • #news"],
    [{ serverId: "s1", channelId: "c1" }, "Loaded server • #general"],
    [{ serverId: "s1", channelId: "gone" }, "Loaded server"],
    [{ serverId: "s9" }, "Bilinmeyen sunucu"],
    [{ conversationId: "v1", conversationName: "Weekend", serverName: "Named" }, "Weekend"],
    [{ type: "friendRequest" as const }, "Bilinmeyen sunucu"],
  ])("%j gives %j", (over, text) => {
    expect(contextLine(item(over), loaded)).toBe(text);
  });
});
