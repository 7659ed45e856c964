import { useTimelineScope, useTimelineUi } from "../view/timelineUi";
import { EditHistoryDialog } from "./EditHistoryDialog";
import { ForwardDialog } from "./ForwardDialog";
import { ImageViewer } from "./ImageViewer";
import { ReactionDetailsDialog } from "./ReactionDetailsDialog";
import { ReportDialog } from "./ReportDialog";

/** The one dialog the timeline has open, if any. */
export function TimelineDialogs() {
  const scope = useTimelineScope();
  const dialog = useTimelineUi((s) => s.dialog);
  const close = useTimelineUi((s) => s.closeDialog);
  if (!dialog) return null;
  switch (dialog.kind) {
    case "report":
      return <ReportDialog target={scope.target} message={dialog.message} onClose={close} />;
    case "forward":
      return <ForwardDialog channelId={scope.channelId} message={dialog.message} onClose={close} />;
    case "history":
      return <EditHistoryDialog serverId={scope.serverId} channelId={scope.channelId} message={dialog.message} onClose={close} />;
    case "reactionDetails":
      return <ReactionDetailsDialog message={dialog.message} reaction={dialog.reaction} onClose={close} />;
    case "image":
      return <ImageViewer image={dialog} onClose={close} />;
  }
}
