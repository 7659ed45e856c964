/**
 * The shape of our dictionaries. An entry is a plain text with `{name}`
 * placeholders or a function of the named values that may choose between
 * wordings. Families keep both languages side by side so they cannot drift.
 */
export type TranslationValues = Record<string, string | number | null | undefined>;
export type Entry = string | ((values: TranslationValues) => string);
export type Locale = "en" | "tr";
export type Dictionary = Readonly<Record<string, Entry>>;

/** English and Turkish for one key; English is null where the Turkish text is shown in both. */
export type Pair = readonly [en: Entry | null, tr: Entry];

/** Builds a family's flat table from its prefixes: `{ "chat.pins.": { title: [en, tr] } }`. */
export function family(groups: Record<string, Record<string, Pair>>): Record<string, Pair> {
  const flat: Record<string, Pair> = {};
  for (const [prefix, items] of Object.entries(groups)) {
    for (const [rest, pair] of Object.entries(items)) {
      const key = prefix + rest;
      if (key in flat) throw new Error(`duplicate dictionary key ${key}`);
      flat[key] = pair;
    }
  }
  return flat;
}

/** The text of a value inside an entry; absent values are empty. */
export function text(value: string | number | null | undefined): string {
  return value === null || value === undefined ? "" : String(value);
}

/** The text of a count-like value; absent counts are 0. */
export function count(value: string | number | null | undefined): string {
  return value === null || value === undefined || value === "" ? "0" : String(value);
}

/** Fills `{name}` placeholders; `missing` is what an absent value becomes. */
export function fill(template: string, values: TranslationValues | undefined, missing = ""): string {
  return template.replace(/\{([A-Za-z0-9_]+)\}/g, (_match, name: string) => {
    const value = values?.[name];
    return value === null || value === undefined ? missing : String(value);
  });
}

/** A plain text whose absent values are written as 0 (counts, percentages, sizes). */
export function counted(template: string): Entry {
  return (values) => fill(template, values, "0");
}

/**
 * English wordings that change for one: `count` picks between them ("1 member",
 * "2 members"); absent counts read 0. Turkish nouns after a number stay singular.
 */
export function plural(one: string, other: string): Entry & { forms: readonly [string, string] } {
  const entry = (values: TranslationValues) => fill(count(values["count"]) === "1" ? one : other, values, "0");
  return Object.assign(entry, { forms: [one, other] as const });
}
