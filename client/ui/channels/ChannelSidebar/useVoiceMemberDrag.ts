import { usePointerDrag, type PointerDrag } from "./usePointerDrag";

/** The occupant being dragged and the voice channel it comes from. */
export interface DraggedMember {
  userId: string;
  name: string;
  fromChannelId: string;
}

export type VoiceMemberDrag = PointerDrag<DraggedMember, string>;

/** The voice channel row under the pointer, unless it is the one the member is in. */
export function voiceChannelAt(element: Element | null, member: DraggedMember): string | null {
  const id = element?.closest<HTMLElement>("[data-voice-channel-id]")?.dataset["voiceChannelId"] ?? null;
  return id !== null && id !== member.fromChannelId ? id : null;
}

/** Dragging an occupant onto another voice channel row moves the member there. */
export function useVoiceMemberDrag(onDrop: (member: DraggedMember, toChannelId: string) => void) {
  return usePointerDrag("is-voice-member-dragging", voiceChannelAt, onDrop);
}
