import { CreateServerDialog } from "../servers/CreateServerDialog/CreateServerDialog";
import { InviteDialog } from "../servers/InviteDialog/InviteDialog";
import { ServerManageDialog } from "../servers/ServerManageDialog/ServerManageDialog";
import { ServerSettingsDialog } from "../serverSettings/ServerSettingsDialog";
import { UserSettingsDialog } from "../userSettings/UserSettingsDialog";
import { useDialogStore } from "./dialogs";

/** Renders whichever app-wide dialog is open. */
export function GlobalDialogs() {
  const dialog = useDialogStore((s) => s.dialog);
  const close = useDialogStore((s) => s.close);
  if (dialog === null) return null;
  switch (dialog.kind) {
    case "createServer":
      return <CreateServerDialog onClose={close} />;
    case "invite":
      return <InviteDialog serverId={dialog.serverId} onClose={close} />;
    case "serverSettings":
      return <ServerSettingsDialog serverId={dialog.serverId} onClose={close} />;
    case "serverManage":
      return <ServerManageDialog serverId={dialog.serverId} mode={dialog.mode} from={dialog.from} onClose={close} />;
    case "userSettings":
      return <UserSettingsDialog tab={dialog.tab} onClose={close} />;
  }
}
