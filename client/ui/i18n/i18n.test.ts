import { afterEach, describe, expect, it, vi } from "vitest";
import { useSettingsStore } from "../../core/settings";
import {
  compareNames,
  formatDate,
  formatNumber,
  formatRelativeTime,
  lowerForSearch,
  resolveLocale,
  sortNames,
  t,
  translate,
  useSystemLanguageStore,
} from "./index";

afterEach(() => {
  useSettingsStore.getState().setLocalePreference("system");
  useSystemLanguageStore.setState({ tag: "tr-TR" });
});

describe("locale choice", () => {
  it.each([
    ["system", "en-GB", "en"],
    ["system", " EN ", "en"],
    ["system", "de-DE", "tr"],
    ["system", null, "tr"],
    ["system", "", "tr"],
    ["tr", "en-US", "tr"],
    ["en", "de-DE", "en"],
  ] as const)("%s with system language %j is %s", (preference, tag, locale) => {
    expect(resolveLocale(preference, tag)).toBe(locale);
  });

  it("t follows the preference and the system language at the moment of the call", () => {
    useSystemLanguageStore.setState({ tag: "en-GB" });
    expect(t("common.retry")).toBe("Retry");
    useSystemLanguageStore.setState({ tag: "de-DE" });
    expect(t("common.retry")).toBe("Yeniden dene");
    useSettingsStore.getState().setLocalePreference("en");
    expect(t("common.retry")).toBe("Retry");
  });

  it("follows the system when it reports a new preferred language", () => {
    const languages = vi.spyOn(navigator, "languages", "get").mockReturnValue(["en-AU"]);
    window.dispatchEvent(new Event("languagechange"));
    expect(t("presence.idle")).toBe("Away");
    languages.mockReturnValue(["fr-FR"]);
    window.dispatchEvent(new Event("languagechange"));
    expect(t("presence.idle")).toBe("Dışarıda");
    languages.mockRestore();
  });
});

describe("lookup", () => {
  it.each([
    ["en", "channelSidebar.modal.slowmodeSeconds", { count: 30 }, "30 sn"],
    ["en", "channelSidebar.modal.slowmodeOff", undefined, "Kapalı"],
    ["en", "no.such.key", undefined, "no.such.key"],
    ["tr", "no.such.key", { count: 1 }, "no.such.key"],
    ["en", "constructor", undefined, "constructor"],
    ["tr", "toString", undefined, "toString"],
    ["en", "__proto__", undefined, "__proto__"],
    ["en", "common.membersCount", { count: 1 }, "1 member"],
    ["en", "common.membersCount", { count: 1234 }, "1,234 members"],
    ["tr", "common.membersCount", { count: 1234 }, "1.234 üye"],
    ["tr", "common.membersCount", { count: 1 }, "1 üye"],
    ["en", "chat.reactionTray.pillAria", { emoji: "👍", count: 1 }, "Reacted with 👍, 1 person"],
    ["tr", "chat.reactionTray.pillAria", { emoji: "👍", count: 2 }, "👍 ile tepki verildi, 2 kişi"],
    ["en", "chat.reactionTray.add", undefined, "Add reaction"],
    ["en", "common.membersCount", undefined, "0 members"],
    ["tr", "typing.two", { first: "Ada" }, "Ada ve  yazıyor..."],
    ["en", "app.updater.installingTitle", {}, "Updating Vesmoro"],
    ["tr", "app.updater.installingTitle", { version: "0.2.0" }, "Vesmoro güncelleniyor · v0.2.0"],
    ["tr", "app.updater.metaProgress", { value: 42 }, "%42 tamamlandı"],
  ] as const)("%s %s %j gives %j", (locale, key, values, expected) => {
    expect(translate(locale, key, values)).toBe(expected);
  });

  it.each([
    ["en", "Slowmode is on. Try again in 12 seconds."],
    ["tr", "Yavaş mod aktif. 12 saniye sonra tekrar dene."],
  ] as const)("fills the slowmode error text with its seconds in %s", (locale, expected) => {
    expect(translate(locale, "errors.api.messages.slowmode_rate_limited", { retryAfterSeconds: 12 })).toBe(expected);
  });
});

describe("formatting", () => {
  const now = Date.parse("2026-03-10T12:00:00Z");
  it.each([
    ["en", now + 20_000, "Just now"],
    ["tr", "not a date", "Az önce"],
    ["en", now - 5 * 60_000, "5 minutes ago"],
    ["en", now - 3 * 3_600_000, "3 hours ago"],
    ["en", now - 26 * 3_600_000, "yesterday"],
    ["tr", now - 26 * 3_600_000, "dün"],
    ["en", now + 2 * 86_400_000, "in 2 days"],
  ] as const)("relative time in %s for %j is %j", (locale, input, expected) => {
    expect(formatRelativeTime(locale, input, now)).toBe(expected);
  });

  it("beyond a week shows the day and short month", () => {
    expect(formatRelativeTime("en", "2026-02-01T12:00:00Z", now)).toMatch(/^Feb 01$/);
  });

  it("shows an unreadable date as it came and numbers with the locale's marks", () => {
    expect(formatDate("en", "yesterday-ish")).toBe("yesterday-ish");
    expect(formatDate("tr", "2025-03-07T12:00:00Z")).toBe("07 Mart 2025");
    expect(formatNumber("tr", 1234567.5)).toBe("1.234.567,5");
    expect(formatNumber("en", 1234567.5)).toBe("1,234,567.5");
  });
});

describe("names", () => {
  it("sorts numbers in names by value and ignores case and accents", () => {
    const names = ["kanal 10", "Kanal 2", "kanal 1", "Élan", "elif"];
    expect(sortNames("en", names, (name) => name)).toEqual(["Élan", "elif", "kanal 1", "Kanal 2", "kanal 10"]);
    expect(compareNames("tr", "Oda 2", "oda 10")).toBeLessThan(0);
  });

  it("sorts Turkish dotless ı before i and lower-cases I to ı for search", () => {
    expect(sortNames("tr", ["iz", "ıs", "is"], (name) => name)).toEqual(["ıs", "is", "iz"]);
    expect(lowerForSearch("tr", "IŞIK İzmir")).toBe("ışık izmir");
    expect(lowerForSearch("en", "IŞIK")).toBe("işik");
  });
});
