import { describeApiError } from "../api/describeApiError";
import { serverApi } from "../api/serverApi";
import type { Channel, ChannelCategory } from "../records/types";
import { toast } from "../toast/toastStore";
import { layoutBody } from "./channelOrder";
import { reloadServer } from "./serverLoader";
import { useServerStore } from "./serverStore";

/**
 * A dragged layout goes into the store at once and then to the service as a
 * whole; when the service refuses, the server's structure is loaded again.
 */
export async function applyChannelLayout(serverId: string, categories: ChannelCategory[], channels: Channel[]): Promise<boolean> {
  const store = useServerStore.getState();
  store.setCategories(serverId, categories);
  store.setChannels(serverId, channels);
  try {
    await serverApi.reorderChannelLayout(serverId, layoutBody(categories, channels));
    return true;
  } catch (error) {
    toast.error(describeApiError(error, "channelSidebar.reorderFailed"));
    await reloadServer(serverId).catch(() => undefined);
    return false;
  }
}
