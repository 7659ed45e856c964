/**
 * Name and id ordering: locale-aware, ignoring case and accents, with runs of
 * digits compared by value (2 before 10). The interface language sets the locale.
 */
let collator = new Intl.Collator(undefined, { sensitivity: "base", numeric: true });

export function setCollationLocale(locale: string): void {
  collator = new Intl.Collator(locale, { sensitivity: "base", numeric: true });
}

export function compareText(a: string, b: string): number {
  return collator.compare(a, b);
}
