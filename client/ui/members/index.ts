export { MemberList } from "./MemberList/MemberList";
export { MemberOverlays } from "./MemberOverlays";
export { useMemberOverlays, rectOf } from "./memberOverlays";
