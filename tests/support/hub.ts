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
