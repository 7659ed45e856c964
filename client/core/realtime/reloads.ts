import { REST_BASE } from "../config/endpoints";
import { readFriendsOverview } from "../api/socialApi";
import { useConversationStore } from "../conversations/conversationStore";
import { useFriendsStore } from "../friends/friendsStore";
import type { ConversationSummary } from "../records/types";
import { authorizedFetch } from "../session/session";

/** Small reloads the hub triggers; a failed answer changes nothing. */
async function getJson(path: string): Promise<unknown> {
  try {
    const response = await authorizedFetch(`${REST_BASE}${path}`, { method: "GET" });
    return response?.ok ? ((await response.json()) as unknown) : undefined;
  } catch {
    return undefined;
  }
}

export async function reloadFriendsOverview(): Promise<void> {
  const answer = await getJson("/friends");
  if (answer !== undefined) useFriendsStore.getState().applyOverview(readFriendsOverview(answer));
}

export async function reloadConversationSummary(conversationId: string): Promise<void> {
  const answer = await getJson(`/conversations/${encodeURIComponent(conversationId)}`);
  if (typeof answer === "object" && answer !== null && typeof (answer as { id?: unknown }).id === "string") {
    useConversationStore.getState().upsertConversationSummary(answer as ConversationSummary);
  }
}

/** Marks one notification read at the service from a hub event; failures are ignored. */
export async function sendNotificationRead(id: string): Promise<void> {
  try {
    await authorizedFetch(
      `${REST_BASE}/notifications/read`,
      { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ notificationIds: [id] }) },
      { minValiditySeconds: 30 },
    );
  } catch {
    // best effort
  }
}
