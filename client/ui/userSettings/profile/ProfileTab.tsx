import { useAuthStore } from "../../../core/session/authStore";
import type { Server } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { useT } from "../../i18n";
import { TabHeader } from "../parts";
import { IdentityCard } from "./IdentityCard";
import { NicknameCard } from "./NicknameCard";
import { BlockedUsersCard, DirectMessagesCard } from "./PrivacyCards";
import { ProfileForm } from "./ProfileForm";

export function ProfileTab({ server }: { server: Server | null }) {
  const t = useT();
  const user = useAuthStore((s) => s.user);
  const member = useServerStore((s) => (server && user ? s.members[server.id]?.find((m) => m.userId === user.id) : undefined));
  if (!user) return null;
  return (
    <>
      <TabHeader kicker={t("settings.profile.kicker")} title={t("settings.profile.title")} body={t("settings.profile.subtitle")} />
      <IdentityCard user={user} />
      <ProfileForm key={user.id} user={user} />
      {server && member && <NicknameCard key={server.id} server={server} member={member} />}
      <DirectMessagesCard user={user} />
      <BlockedUsersCard />
    </>
  );
}
