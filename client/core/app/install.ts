/**
 * The one place where the core's parts are joined. The REST client, the
 * session and the hub know nothing of each other's callers; this module gives
 * the REST client its token source, attaches the hub's event handlers to each
 * connection, lets a refresh restart the hub and a forced sign-out stop it,
 * and puts the full sign-out into the auth store. Run once at start.
 */
import { setTokenSource } from "../api/http";
import { registerHubEvents } from "../realtime/events";
import { onHubConnection, restartSignalR, stopSignalR } from "../realtime/hub";
import { useAuthStore } from "../session/authStore";
import { onSessionEnding, onSessionRefreshed, sessionTokenSource } from "../session/session";
import { logout } from "./logout";

let installed = false;

export function installCore(): void {
  if (installed) return;
  installed = true;
  setTokenSource(sessionTokenSource);
  onHubConnection(registerHubEvents);
  onSessionRefreshed(({ restartRealtime }) => {
    if (restartRealtime) void restartSignalR().catch((error: unknown) => console.warn("[signalr] restart after refresh failed", error));
  });
  onSessionEnding(() => stopSignalR());
  useAuthStore.setState({ logout });
}
