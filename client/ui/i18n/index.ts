import { useCallback } from "react";
import { en, tr } from "./dictionaries";
import { fill, type Dictionary, type Entry, type Locale, type TranslationValues } from "./entries";
import { formatNumber, relativeTime, type DateInput } from "./format";
import { currentLocale, useLocale } from "./locale";

/**
 * Text lookup for the whole client. The effective locale's dictionary first,
 * then Turkish (the complete one), and the key itself when neither has it, so
 * a missing text is visible rather than blank.
 */
const DICTIONARIES: Record<Locale, Dictionary> = { en, tr };

// Own keys only: a key such as "constructor" must not find the object's prototype.
function lookup(dictionary: Dictionary, key: string): Entry | undefined {
  return Object.hasOwn(dictionary, key) ? dictionary[key] : undefined;
}

/** Numbers are written with the locale's marks ("1,234" in English, "1.234" in Turkish). */
function localised(locale: Locale, values: TranslationValues | undefined): TranslationValues | undefined {
  if (!values) return values;
  const out: TranslationValues = {};
  for (const [name, value] of Object.entries(values)) {
    out[name] = typeof value === "number" && Number.isFinite(value) ? formatNumber(locale, value) : value;
  }
  return out;
}

export function translate(locale: Locale, key: string, values?: TranslationValues): string {
  const entry = lookup(DICTIONARIES[locale], key) ?? lookup(tr, key);
  if (entry === undefined) return key;
  const shown = localised(locale, values);
  return typeof entry === "function" ? entry(shown ?? {}) : fill(entry, shown);
}

/** Looks a key up in the effective locale of this moment (stores, services, toasts). */
export function t(key: string, values?: Record<string, string | number>): string {
  return translate(currentLocale(), key, values);
}

export type Translate = (key: string, values?: TranslationValues) => string;

/** The lookup for components; they re-render when the locale changes. */
export function useT(): Translate {
  const locale = useLocale();
  return useCallback((key, values) => translate(locale, key, values), [locale]);
}

/** Relative time in the locale's words, "Just now" within a minute. */
export function formatRelativeTime(locale: Locale, input: DateInput, now?: number): string {
  return relativeTime(locale, input, translate(locale, "notifications.time.justNow"), now);
}

export { en, tr, isCountLike } from "./dictionaries";
export type { Entry, Locale, TranslationValues } from "./entries";
export { currentLocale, languageTag, resolveLocale, useLocale, useSystemLanguageStore } from "./locale";
export {
  compareNames,
  formatDate,
  formatDateTime,
  formatNumber,
  formatTime,
  lowerForSearch,
  sortNames,
  type DateInput,
} from "./format";
