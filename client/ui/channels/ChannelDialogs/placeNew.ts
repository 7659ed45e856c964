import { applyChannelLayout } from "../../../core/servers/channelLayout";
import { reloadServer } from "../../../core/servers/serverLoader";
import { useServerStore } from "../../../core/servers/serverStore";
import type { Channel, ChannelCategory } from "../../../core/records/types";
import { moveInLayout, type DropTarget } from "../ChannelSidebar/layoutMove";

const after = (list: readonly { position: number }[]) => list.reduce((max, x) => Math.max(max, x.position), -1) + 1;

/**
 * A freshly created entry goes where the user asked: it joins the lists as the
 * last item (the hub may already have delivered it) and is then moved to the
 * target with the drag rule, and the whole layout is saved.
 */
export async function placeNewEntry(serverId: string, created: { kind: "channel"; channel: Channel } | { kind: "category"; category: ChannelCategory }, target: DropTarget): Promise<void> {
  const s = useServerStore.getState();
  let categories = [...(s.categories[serverId] ?? [])];
  let channels = [...(s.channels[serverId] ?? [])];
  const top = after([...categories, ...channels.filter((c) => c.categoryId === null)]);
  if (created.kind === "channel") {
    channels = channels.filter((c) => c.id !== created.channel.id);
    const siblings = channels.filter((c) => c.categoryId === created.channel.categoryId);
    channels.push({ ...created.channel, position: created.channel.categoryId === null ? top : after(siblings) });
  } else {
    categories = categories.filter((c) => c.id !== created.category.id);
    categories.push({ ...created.category, position: top });
  }
  const item = created.kind === "channel" ? { kind: "channel" as const, id: created.channel.id } : { kind: "category" as const, id: created.category.id };
  const layout = moveInLayout(categories, channels, item, target);
  if (layout === null) {
    await reloadServer(serverId).catch(() => undefined);
    return;
  }
  await applyChannelLayout(serverId, layout.categories, layout.channels);
}
