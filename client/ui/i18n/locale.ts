import { create } from "zustand";
import { useSettingsStore, type LocalePreference } from "../../core/settings";
import type { Locale } from "./entries";

/** `system` follows the system language: English for any "en…" tag, Turkish otherwise. */
export function resolveLocale(preference: LocalePreference, systemTag: string | null | undefined): Locale {
  if (preference === "en" || preference === "tr") return preference;
  return (systemTag ?? "").trim().toLowerCase().startsWith("en") ? "en" : "tr";
}

/** The language tag the formatters use for a locale. */
export function languageTag(locale: Locale): "en-US" | "tr-TR" {
  return locale === "en" ? "en-US" : "tr-TR";
}

function readSystemLanguage(): string | null {
  return typeof navigator === "undefined" ? null : (navigator.languages?.[0] ?? navigator.language ?? null);
}

interface SystemLanguageState {
  tag: string | null;
}

/** The system's preferred language, kept current when the system reports a change. */
export const useSystemLanguageStore = create<SystemLanguageState>(() => ({ tag: readSystemLanguage() }));

if (typeof window !== "undefined") {
  window.addEventListener("languagechange", () => useSystemLanguageStore.setState({ tag: readSystemLanguage() }));
}

/** The effective locale right now, for code outside the screens. */
export function currentLocale(): Locale {
  return resolveLocale(useSettingsStore.getState().localePreference, useSystemLanguageStore.getState().tag);
}

/** The effective locale for a component; re-renders when the preference or the system language changes. */
export function useLocale(): Locale {
  const preference = useSettingsStore((state) => state.localePreference);
  const tag = useSystemLanguageStore((state) => state.tag);
  return resolveLocale(preference, tag);
}
