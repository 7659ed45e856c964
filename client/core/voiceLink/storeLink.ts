import { conversationApi } from "../api/conversationApi";
import { registerVoiceLink } from "./voiceLink";
import { useVoiceStore } from "./voiceStore";

/**
 * Puts the voice store behind the core's voice link, so server loads, hub
 * events and profile changes keep every participant list current. The media
 * session registers its join and leave on top of this when it starts.
 */
export function installVoiceStoreLink(): void {
  const store = () => useVoiceStore.getState();
  registerVoiceLink({
    activeVoiceChannelId: () => (store().activeScope === "channel" ? store().activeChannelId : null),
    resetAll: () => store().resetAll(),
    setChannelParticipantsSnapshot: (ids, lists) => store().setChannelParticipantsSnapshot(ids, lists),
    applyVoiceStateChanged: (scope, event) => store().applyVoiceStateChanged(scope, event),
    updateParticipantProfile: (userId, displayName, avatarUrl) => store().updateUserProfile(userId, { displayName, avatarUrl }),
    applyPushToTalkState: (pressed) => store().setPushToTalkPressed(pressed),
    // A failed fetch means nobody is shown in that call, not a stale list.
    async refreshConversationVoiceParticipants(conversationId) {
      const list = await conversationApi.getVoiceParticipants(conversationId).catch(() => []);
      store().setConversationParticipantsSnapshot([conversationId], { [conversationId]: list });
    },
  });
}
