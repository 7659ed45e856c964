// Opens a connection to the service's hub with the official SignalR client,
// the way the app does: bearer token from the factory, no client logging.
// Each connection is added to `open` so the test can stop them all at the end.
import { HubConnectionBuilder, LogLevel, type HubConnection } from '@microsoft/signalr';

export async function connectHub(origin: string, accessToken: string, open: HubConnection[]): Promise<HubConnection> {
  const conn = new HubConnectionBuilder()
    .withUrl(`${origin}/hubs/chat`, { accessTokenFactory: () => accessToken })
    .configureLogging(LogLevel.None)
    .build();
  await conn.start();
  open.push(conn);
  return conn;
}

/** Resolves with the first event of that name whose payload passes the filter. */
export function nextEvent(c: HubConnection, event: string, filter: (p: any) => boolean = () => true, ms = 5000): Promise<any> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ${event} within ${ms} ms`)), ms);
    const handler = (payload: any) => {
      if (!filter(payload)) return;
      clearTimeout(timer);
      c.off(event, handler);
      resolve(payload);
    };
    c.on(event, handler);
  });
}
