import { useEffect, useRef } from "react";

/** Plays one media track; the own picture is muted so nobody hears themselves. */
export function TrackVideo({ track, muted, className, onDoubleClick }: { track: MediaStreamTrack; muted: boolean; className?: string; onDoubleClick?(): void }) {
  const ref = useRef<HTMLVideoElement>(null);
  useEffect(() => {
    const video = ref.current;
    if (!video) return;
    video.srcObject = new MediaStream([track]);
    void video.play().catch(() => undefined);
    return () => {
      video.srcObject = null;
    };
  }, [track]);
  return <video ref={ref} className={className} autoPlay playsInline muted={muted} onDoubleClick={onDoubleClick} />;
}
