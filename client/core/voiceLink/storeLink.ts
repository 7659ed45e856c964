import { conversationApi } from "../api/conversationApi";
import { registerVoiceLink, type VoiceLink } from "./voiceLink";
import { useVoiceStore } from "./voiceStore";

/** The parts of the voice link the store alone can answer: participant lists and the active channel. */
export function storeLinkParts(): Partial<VoiceLink> {
  const store = () => useVoiceStore.getState();
  return {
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
  };
}

/**
 * Puts the voice store behind the core's voice link, so server loads, hub
 * events and profile changes keep every participant list current. The media
 * session registers its join and leave on top of this when it starts.
 */
export function installVoiceStoreLink(): void {
  registerVoiceLink(storeLinkParts());
}
