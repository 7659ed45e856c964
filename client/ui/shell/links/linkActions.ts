/**
 * What the shell does with a link: the handoff sign-in (once per code per
 * run) and the invite join (once per code per run, retried after a failure).
 */
import { create } from "zustand";
import { authApi } from "../../../core/api/authApi";
import { describeApiError } from "../../../core/api/describeApiError";
import { ApiError } from "../../../core/api/http";
import { inviteApi } from "../../../core/api/socialApi";
import { storeSession } from "../../../core/session/session";
import { useAuthStore } from "../../../core/session/authStore";
import { toast } from "../../../core/toast/toastStore";
import { t } from "../../i18n";
import { openServerById } from "../../workspace/navigation";
import type { LinkResult } from "./links";

interface PendingInviteState {
  invite: string | null;
  set(invite: string | null): void;
}

/** An invite that arrived while nobody was signed in; joined right after sign-in. */
export const usePendingInviteStore = create<PendingInviteState>()((set) => ({
  invite: null,
  set: (invite) => set({ invite }),
}));

const handoffCodes = new Set<string>();
const inviteCodes = new Set<string>();

/** Forgets the per-run sets; for tests. */
export function resetLinkState(): void {
  handoffCodes.clear();
  inviteCodes.clear();
  usePendingInviteStore.setState({ invite: null });
}

export async function joinInviteOnce(code: string): Promise<void> {
  if (inviteCodes.has(code)) return;
  inviteCodes.add(code);
  try {
    const server = await inviteApi.join(code);
    await openServerById(server.id, server);
    toast.success(t("app.invite.accepted"));
    return;
  } catch (error) {
    if (error instanceof ApiError && error.code === "invites.already_member") {
      try {
        const preview = await inviteApi.get(code);
        await openServerById(preview.serverId);
        toast.info(t("app.invite.alreadyOpened"));
        return;
      } catch (lookup) {
        console.warn("[app] invite lookup after join conflict failed", lookup);
      }
    }
    inviteCodes.delete(code);
    toast.error(describeApiError(error, "app.invite.openFailed"));
  }
}

export async function startHandoff(code: string, invite: string | null): Promise<void> {
  if (handoffCodes.has(code)) return;
  handoffCodes.add(code);
  try {
    await storeSession(await authApi.exchangeHandoff(code));
  } catch (error) {
    handoffCodes.delete(code);
    toast.error(describeApiError(error, "app.handoff.failed"));
    return;
  }
  if (invite !== null) await joinInviteOnce(invite);
}

/** A link's result: handoff first; a bare invite joins now or waits for sign-in. */
export async function handleLink(result: LinkResult): Promise<void> {
  if (result.code !== null) {
    await startHandoff(result.code, result.invite);
    return;
  }
  if (result.invite === null) return;
  if (useAuthStore.getState().isAuthenticated) await joinInviteOnce(result.invite);
  else usePendingInviteStore.getState().set(result.invite);
}

/** Called when the user becomes signed in. */
export async function takePendingInvite(): Promise<void> {
  const invite = usePendingInviteStore.getState().invite;
  if (invite === null) return;
  usePendingInviteStore.getState().set(null);
  await joinInviteOnce(invite);
}
