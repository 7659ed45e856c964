import type { Locale } from "./entries";
import { languageTag } from "./locale";

/**
 * Locale-aware formatting. Intl formatters are costly to build, so each one is
 * made once per language tag and option set and then reused.
 */
const cache = new Map<string, unknown>();

function cached<T>(kind: string, tag: string, options: object | undefined, build: () => T): T {
  const id = `${kind}|${tag}|${JSON.stringify(options ?? {})}`;
  let formatter = cache.get(id) as T | undefined;
  if (formatter === undefined) {
    formatter = build();
    cache.set(id, formatter);
  }
  return formatter;
}

function dateTimeFormat(locale: Locale, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const tag = languageTag(locale);
  return cached("dt", tag, options, () => new Intl.DateTimeFormat(tag, options));
}

export type DateInput = string | number | Date;

function toDate(input: DateInput): Date | null {
  const date = input instanceof Date ? input : new Date(input);
  return Number.isNaN(date.getTime()) ? null : date;
}

const DATE: Intl.DateTimeFormatOptions = { day: "2-digit", month: "long", year: "numeric" };
const TIME: Intl.DateTimeFormatOptions = { hour: "2-digit", minute: "2-digit" };
const DATE_TIME: Intl.DateTimeFormatOptions = { dateStyle: "medium", timeStyle: "short" };
const SHORT_DAY: Intl.DateTimeFormatOptions = { day: "2-digit", month: "short" };

function formatWith(locale: Locale, input: DateInput, options: Intl.DateTimeFormatOptions): string {
  const date = toDate(input);
  // A value we cannot read is shown as it came rather than as "Invalid Date".
  return date ? dateTimeFormat(locale, options).format(date) : String(input);
}

export function formatDate(locale: Locale, input: DateInput, options: Intl.DateTimeFormatOptions = DATE): string {
  return formatWith(locale, input, options);
}

export function formatTime(locale: Locale, input: DateInput, options: Intl.DateTimeFormatOptions = TIME): string {
  return formatWith(locale, input, options);
}

export function formatDateTime(locale: Locale, input: DateInput, options: Intl.DateTimeFormatOptions = DATE_TIME): string {
  return formatWith(locale, input, options);
}

export function formatNumber(locale: Locale, value: number, options?: Intl.NumberFormatOptions): string {
  const tag = languageTag(locale);
  return cached("num", tag, options, () => new Intl.NumberFormat(tag, options)).format(value);
}

/**
 * "Just now" within a minute, then minutes, hours and days in the locale's
 * own relative wording ("yesterday" rather than "1 day ago"), and the short
 * date beyond a week.
 */
export function relativeTime(locale: Locale, input: DateInput, justNow: string, now: number = Date.now()): string {
  const date = toDate(input);
  if (!date) return justNow;
  const minutes = Math.round((date.getTime() - now) / 60_000);
  if (Math.abs(minutes) < 1) return justNow;
  const tag = languageTag(locale);
  const relative = cached("rel", tag, { numeric: "auto" }, () => new Intl.RelativeTimeFormat(tag, { numeric: "auto" }));
  if (Math.abs(minutes) < 60) return relative.format(minutes, "minute");
  const hours = Math.round(minutes / 60);
  if (Math.abs(hours) < 24) return relative.format(hours, "hour");
  const days = Math.round(hours / 24);
  if (Math.abs(days) < 7) return relative.format(days, "day");
  return dateTimeFormat(locale, SHORT_DAY).format(date);
}

function collator(locale: Locale): Intl.Collator {
  const tag = languageTag(locale);
  const options: Intl.CollatorOptions = { sensitivity: "base", numeric: true };
  return cached("col", tag, options, () => new Intl.Collator(tag, options));
}

/** Orders names the way people read them: case and accents ignored, "2" before "10". */
export function compareNames(locale: Locale, a: string, b: string): number {
  return collator(locale).compare(a, b);
}

export function sortNames<T>(locale: Locale, items: readonly T[], name: (item: T) => string): T[] {
  const compare = collator(locale).compare;
  return [...items].sort((a, b) => compare(name(a), name(b)));
}

/** Lower-cases for searching by the locale's rules (Turkish "I" becomes "ı"). */
export function lowerForSearch(locale: Locale, value: string): string {
  return value.toLocaleLowerCase(languageTag(locale));
}
