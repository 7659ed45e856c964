import { useEffect, useRef } from "react";
import { serverPermission } from "../../../core/admin/permissions";
import { serverApi } from "../../../core/api/serverApi";
import { sortConversations } from "../../../core/conversations/conversationModel";
import { useConversationStore } from "../../../core/conversations/conversationStore";
import { useAuthStore } from "../../../core/session/authStore";
import { useServerStore } from "../../../core/servers/serverStore";
import { useWorkspaceStore } from "../../../core/workspace/workspaceStore";

/** Member lists of servers where the user may invite, fetched once each, for invite actions. */
function useInviteMemberLists(): void {
  const servers = useServerStore((s) => s.servers);
  const me = useAuthStore((s) => s.user?.id ?? null);
  const asked = useRef(new Set<string>());
  useEffect(() => {
    for (const server of servers) {
      if (asked.current.has(server.id) || !serverPermission(server, me, "CreateInvites")) continue;
      if (useServerStore.getState().members[server.id] !== undefined) continue;
      asked.current.add(server.id);
      serverApi
        .getMembers(server.id)
        .then((list) => useServerStore.getState().setMembers(server.id, list))
        .catch(() => undefined);
    }
  }, [servers, me]);
}

/** The open conversation follows the list: a contact's known conversation, else the kept or newest one. */
function useConversationSelection(): void {
  const summaries = useConversationStore((s) => s.summaries);
  const selected = useWorkspaceStore((s) => s.selectedConversationId);
  const contact = useWorkspaceStore((s) => s.selectedDirectContact);
  useEffect(() => {
    const ws = useWorkspaceStore.getState();
    if (contact !== null) {
      if (contact.directConversationId) ws.selectConversation(contact.directConversationId);
      return;
    }
    const sorted = sortConversations(Object.values(summaries));
    if (sorted.length === 0) {
      if (selected !== null) ws.selectConversation(null);
      return;
    }
    if (selected === null || !sorted.some((c) => c.id === selected)) ws.selectConversation(sorted[0]!.id);
  }, [summaries, selected, contact]);
}

export function useBackgroundRules(): void {
  useInviteMemberLists();
  useConversationSelection();
}
