import { describeApiError } from "../../../core/api/describeApiError";
import { serverApi } from "../../../core/api/serverApi";
import type { Server } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { useAuthStore } from "../../../core/session/authStore";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { SettingsCard, SwitchRow, TabHeader } from "../parts";

/**
 * Turns the user's mention notifications in a server on or off: shown at
 * once, kept with the service's answer, put back when the service refuses.
 */
export async function changeMentionPreference(serverId: string, userId: string, enabled: boolean, previous: boolean): Promise<void> {
  const store = useServerStore.getState();
  store.updateMemberMentionsEnabled(serverId, userId, enabled);
  try {
    const saved = await serverApi.updateOwnMentionPreference(serverId, enabled);
    useServerStore.getState().updateMemberMentionsEnabled(serverId, userId, saved.mentionsEnabled);
  } catch (error) {
    useServerStore.getState().updateMemberMentionsEnabled(serverId, userId, previous);
    toast.error(describeApiError(error, "settings.toast.serverMentionsFailed"));
  }
}

export function ServerTab({ server }: { server: Server }) {
  const t = useT();
  const me = useAuthStore((s) => s.user?.id ?? null);
  const enabled = useServerStore((s) => s.members[server.id]?.find((m) => m.userId === me)?.mentionsEnabled ?? true);
  return (
    <>
      <TabHeader kicker={t("settings.server.kicker")} title={server.name} />
      <SettingsCard>
        <SwitchRow
          title={t("settings.server.mentionsTitle")}
          subtitle={t("settings.server.mentionsSubtitle")}
          checked={enabled}
          disabled={me === null}
          onChange={(next) => me && void changeMentionPreference(server.id, me, next, enabled)}
        />
      </SettingsCard>
    </>
  );
}
