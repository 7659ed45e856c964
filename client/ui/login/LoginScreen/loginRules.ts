import type { LegalDocument } from "../../../core/records/types";

export type Mode = "login" | "register";

export const USERNAME_PATTERN = "[a-z0-9]+([._\\-]?[a-z0-9]+)*";
const USERNAME = new RegExp(`^(?:${USERNAME_PATTERN})$`);

export interface Fields {
  username: string;
  displayName: string;
  email: string;
  identifier: string;
  password: string;
}

/** The field rules the form itself enforces before anything is sent. */
export function fieldsValid(mode: Mode, f: Fields): boolean {
  if (f.password.length < 8) return false;
  if (mode === "login") return f.identifier.trim() !== "";
  return (
    f.username.length >= 3 &&
    f.username.length <= 32 &&
    USERNAME.test(f.username) &&
    f.displayName.length <= 64 &&
    f.email.trim() !== ""
  );
}

export const requiredDocuments = (docs: readonly LegalDocument[]) => docs.filter((d) => d.requiredForRegistration);

/** A row is ticked only while the ticked version is the document's current one. */
export function isTicked(accepted: Readonly<Record<string, string | number>>, doc: LegalDocument): boolean {
  return accepted[doc.slug] === doc.version;
}

/** The agreements' blocking text, or null when registration may go ahead. */
export function legalProblem(
  loading: boolean,
  docs: readonly LegalDocument[],
  accepted: Readonly<Record<string, string | number>>,
): "login.error.legalLoadingRetry" | "login.error.legalAcceptanceRequired" | null {
  const required = requiredDocuments(docs);
  if (loading || required.length === 0) return "login.error.legalLoadingRetry";
  if (required.some((d) => !isTicked(accepted, d))) return "login.error.legalAcceptanceRequired";
  return null;
}

/** The name carried into the other mode's identifier field. */
export function carriedIdentifier(f: Fields): string {
  return f.identifier || f.email || f.username;
}
