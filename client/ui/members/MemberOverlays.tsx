import { useEffect } from "react";
import { useMemberOverlays } from "./memberOverlays";
import { MemberMenu } from "./MemberMenu/MemberMenu";
import { MemberPopout } from "./MemberPopout/MemberPopout";
import { ModerationDialog } from "./ModerationDialog/ModerationDialog";
import { ProfileDialog } from "./ProfileDialog/ProfileDialog";
import "./members.css";

/** The member surfaces any view can open: menu, popout, moderation dialogs and the full profile. */
export function MemberOverlays() {
  // Nothing of a signed-out session stays open for the next one.
  useEffect(() => () => useMemberOverlays.getState().reset(), []);
  return (
    <>
      <MemberPopout />
      <MemberMenu />
      <ModerationDialog />
      <ProfileDialog />
    </>
  );
}
