import type { RealtimeStatus } from "./realtimeStore";

export interface SignalBars {
  bars: 0 | 1 | 2 | 3 | 4;
  tone: "offline" | "neutral" | "live";
  tooltip: string;
}

/** The user panel's connection bars from the hub status and the last round trip. */
export function signalBars(status: RealtimeStatus, latencyMs: number | null): SignalBars {
  if (status === "disconnected" || status === "error") return { bars: 4, tone: "offline", tooltip: "Ping • bağlantı yok" };
  if (status === "connecting") return { bars: 0, tone: "neutral", tooltip: "Ping • bağlanıyor" };
  if (latencyMs === null) return { bars: 3, tone: "live", tooltip: "Ping" };
  const bars = latencyMs <= 80 ? 4 : latencyMs <= 140 ? 3 : latencyMs <= 220 ? 2 : 1;
  return { bars, tone: "live", tooltip: `Ping • ${latencyMs} ms` };
}
