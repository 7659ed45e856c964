import { useRealtimeStore } from "../../core/realtime/realtimeStore";
import { signalBars } from "../../core/realtime/signalBars";

const HEIGHTS = [5, 8, 11, 14] as const;

/** The hub's connection quality as four bars with the ping in the tooltip. */
export function ConnectionBadge() {
  const status = useRealtimeStore((s) => s.status);
  const latency = useRealtimeStore((s) => s.latencyMs);
  const { bars, tone, tooltip } = signalBars(status, latency);
  const variant = tone === "live" ? "online" : tone;
  return (
    <span className={`profile-connection-badge is-${variant}`} title={tooltip} aria-label={tooltip} role="img" data-bars={bars}>
      {HEIGHTS.map((height, i) => (
        <span key={height} className={`profile-connection-bar is-h${height}${i < bars ? " is-lit" : ""}`} />
      ))}
    </span>
  );
}
