// Helpers of the social and notification contract tests.
import type * as signalR from '@microsoft/signalr';

/** Records every payload of the named hub events, so a test can wait for one. */
export function recorder(conn: signalR.HubConnection, events: string[]) {
  const seen: { event: string; payload: any }[] = [];
  for (const event of events) conn.on(event, (payload: any) => seen.push({ event, payload }));
  return {
    seen,
    async next(event: string, match: (p: any) => boolean = () => true): Promise<any> {
      const deadline = Date.now() + 5000;
      for (;;) {
        const hit = seen.find((s) => s.event === event && match(s.payload));
        if (hit) return hit.payload;
        if (Date.now() > deadline) throw new Error(`no ${event} within 5 s; saw ${JSON.stringify(seen.map((s) => s.event))}`);
        await new Promise((r) => setTimeout(r, 25));
      }
    },
  };
}
