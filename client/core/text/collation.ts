import { compareNames, currentLocale } from "../../ui/i18n";

/** Ids and names in the interface language's collation (case and accents ignored, digits by value). */
export function compareText(a: string, b: string): number {
  return compareNames(currentLocale(), a, b);
}
