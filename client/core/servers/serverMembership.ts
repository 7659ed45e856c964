import { t } from "../../ui/i18n";
import { normalizeInviteCode } from "../config/endpoints";
import { ApiError } from "../api/http";
import { describeApiError } from "../api/describeApiError";
import { serverApi } from "../api/serverApi";
import { inviteApi } from "../api/socialApi";
import type { Server } from "../records/types";
import { leaveServer as leaveHubServer } from "../realtime/hub";
import { toast } from "../toast/toastStore";
import { voice } from "../voiceLink/voiceLink";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { useServerStore } from "./serverStore";

/**
 * Joins by a pasted code or link. Already being a member is not a failure:
 * the invite's server is the answer then.
 */
export async function joinByInvite(input: string): Promise<{ server: Server; joined: boolean } | { error: string }> {
  const code = normalizeInviteCode(input);
  if (code === "") return { error: t("createServer.error.invalidInvite") };
  try {
    const server = await inviteApi.join(code);
    if (!useServerStore.getState().servers.some((s) => s.id === server.id)) useServerStore.getState().addServer(server);
    return { server, joined: true };
  } catch (error) {
    if (error instanceof ApiError && error.code === "invites.already_member") {
      try {
        const preview = await inviteApi.get(code);
        const known = useServerStore.getState().servers.find((s) => s.id === preview.serverId);
        const server = known ?? (await serverApi.getServer(preview.serverId));
        return { server, joined: false };
      } catch (inner) {
        return { error: describeApiError(inner, "createServer.error.invalidInvite") };
      }
    }
    return { error: describeApiError(error, "createServer.error.invalidInvite") };
  }
}

/** Leaving or deleting: voice first when it is in that server, then the service, the hub and the stores. */
export async function leaveOrDeleteServer(serverId: string, mode: "leave" | "delete"): Promise<boolean> {
  const channelIds = new Set((useServerStore.getState().channels[serverId] ?? []).map((c) => c.id));
  const inVoice = voice().activeVoiceChannelId();
  if (inVoice !== null && channelIds.has(inVoice)) await voice().leaveVoiceChannel().catch(() => undefined);
  try {
    if (mode === "leave") await serverApi.leave(serverId);
    else await serverApi.delete(serverId);
  } catch (error) {
    toast.error(describeApiError(error, mode === "leave" ? "serverManage.error.leave" : "serverManage.error.delete"));
    return false;
  }
  await leaveHubServer(serverId).catch(() => undefined);
  useServerStore.getState().removeServer(serverId);
  useWorkspaceStore.getState().setActiveWorkspace("friends");
  toast.success(t(mode === "leave" ? "serverManage.success.leave" : "serverManage.success.delete"));
  return true;
}
