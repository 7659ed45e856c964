import { readLegalDocument, } from "../records/rules";
import { asArray, isObject, readUser } from "../records/read";
import type { LegalDocument, SessionInfo, SignInResult } from "../records/types";
import { getStoredToken } from "../session/session";
import { api } from "./http";
import { seg } from "./http";

export interface RegisterInput {
  username: string;
  displayName: string;
  email: string;
  password: string;
  acceptedLegalDocuments: { slug: string; version: string | number }[];
}

function signIn(raw: unknown): SignInResult {
  const r = isObject(raw) ? raw : {};
  return {
    user: readUser(r.user),
    accessToken: typeof r.accessToken === "string" ? r.accessToken : "",
    refreshToken: typeof r.refreshToken === "string" ? r.refreshToken : "",
  };
}

/** Lets the service tell which listed session is ours. */
async function refreshTokenHeader(): Promise<Record<string, string>> {
  const token = await getStoredToken("refreshToken");
  return token === null ? {} : { "X-Refresh-Token": token };
}

export const authApi = {
  async register(input: RegisterInput): Promise<SignInResult> {
    const displayName = input.displayName.trim();
    return signIn(
      await api.post("/auth/register", {
        username: input.username,
        ...(displayName === "" ? {} : { displayName }),
        email: input.email,
        password: input.password,
        acceptedLegalDocuments: input.acceptedLegalDocuments,
      }),
    );
  },
  login: async (identifier: string, password: string) => signIn(await api.post("/auth/login", { identifier, password })),
  exchangeHandoff: async (code: string) => signIn(await api.post("/auth/handoff/exchange", { code })),
  /** Goes through the session's plain refresh; listed here for completeness of the catalogue. */
  refresh: async (token: string) => signIn(await api.post("/auth/refresh", { token })),
  getSessions: async () => asArray(await api.get("/auth/sessions", { headers: await refreshTokenHeader() })) as SessionInfo[],
  revokeSession: (sessionId: string) => api.delete<void>(`/auth/sessions/${seg(sessionId)}`),
  revokeOtherSessions: async () => api.post<void>("/auth/sessions/revoke-others", {}, { headers: await refreshTokenHeader() }),
};

export const legalApi = {
  async getCatalog(): Promise<{ documents: LegalDocument[] }> {
    const answer = await api.get<unknown>("/legal/catalog");
    const list = isObject(answer) ? asArray(answer.documents) : [];
    return { documents: list.flatMap((d) => readLegalDocument(d) ?? []) };
  },
};

/** The shown name of a session: its device label, else its user agent, else null (unknown device). */
export function sessionDisplayName(session: SessionInfo): string | null {
  return session.deviceLabel || session.userAgent || null;
}
