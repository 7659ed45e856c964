import type { LegalDocument } from "../records/types";

export interface RegistrationInput {
  username: string;
  displayName: string;
  password: string;
  /** Accepted documents by slug, with the version the user saw. */
  accepted: Readonly<Record<string, string | number>>;
}

export type RegistrationError =
  | "login.error.usernameRequired"
  | "login.error.usernameInvalid"
  | "login.error.displayNameTooLong"
  | "login.error.passwordTooShort"
  | "login.error.legalLoadingRetry"
  | "login.error.legalAcceptanceRequired";

const USERNAME = /^[a-z0-9]+([._-]?[a-z0-9]+)*$/;

/**
 * The form's checks before anything is sent, in the order the user meets the
 * fields. `catalog` is null while the legal catalogue is still loading.
 */
export function checkRegistration(input: RegistrationInput, catalog: readonly LegalDocument[] | null): RegistrationError | null {
  const username = input.username.toLowerCase();
  if (username.trim() === "") return "login.error.usernameRequired";
  if (username.length < 3 || username.length > 32 || !USERNAME.test(username)) return "login.error.usernameInvalid";
  if (input.displayName.trim().length > 64) return "login.error.displayNameTooLong";
  if (input.password.length < 8) return "login.error.passwordTooShort";
  const required = (catalog ?? []).filter((d) => d.requiredForRegistration);
  if (required.length === 0) return "login.error.legalLoadingRetry";
  if (required.some((d) => input.accepted[d.slug] !== d.version)) return "login.error.legalAcceptanceRequired";
  return null;
}

/** The accepted documents as the service wants them: slug and current version. */
export function acceptedDocuments(catalog: readonly LegalDocument[], accepted: Readonly<Record<string, string | number>>) {
  return catalog.filter((d) => accepted[d.slug] === d.version).map((d) => ({ slug: d.slug, version: d.version }));
}
