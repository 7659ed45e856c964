import type { InvitePreview } from "../records/types";
import { inviteApi } from "./socialApi";

/** Invite cards look their invite up once per code for the life of the page. */
const cache = new Map<string, Promise<InvitePreview>>();

export function getInvitePreview(code: string): Promise<InvitePreview> {
  let pending = cache.get(code);
  if (!pending) {
    pending = inviteApi.get(code);
    // A failed lookup may be tried again later.
    pending.catch(() => cache.delete(code));
    cache.set(code, pending);
  }
  return pending;
}
