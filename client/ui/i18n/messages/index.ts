import type { Pair } from "../entries";
import { channelSidebar } from "./channelSidebar";
import { chat } from "./chat";
import { errors } from "./errors";
import { loginNotifications } from "./loginNotifications";
import { members } from "./members";
import { serverPermissions } from "./serverPermissions";
import { serverRail } from "./serverRail";
import { serverSettings } from "./serverSettings";
import { settings } from "./settings";
import { shell } from "./shell";
import { social } from "./social";
import { voice } from "./voice";

/** Every dictionary key with its English and Turkish entry. */
export const MESSAGES: Readonly<Record<string, Pair>> = {
  ...shell,
  ...loginNotifications,
  ...serverRail,
  ...channelSidebar,
  ...chat,
  ...members,
  ...voice,
  ...serverPermissions,
  ...social,
  ...settings,
  ...serverSettings,
  ...errors,
};
