// What the workspace's features share on one page: the connection state, the
// open overlays (command search, AI side panel). The page starts it once with
// the window's stored connection.
import type { ConnectionItem } from "../../shared/connection-record";
import { setStorage } from "../../shared/storage";
import { createStore, useStore } from "../../shared/store";
import { databaseClient } from "../dialect";
import { createConnectionState, type ConnectionState, type ConnectionStateValue } from "./connection-state";

let state: ConnectionState | null = null;

export function startConnectionState(connection: ConnectionItem): ConnectionState {
  state = createConnectionState(connection, (config) => databaseClient.connect(config));
  return state;
}

export function connectionState(): ConnectionState {
  if (!state) throw new Error("The workspace has not started");
  return state;
}

export function useConnectionState(): ConnectionStateValue {
  return useStore(connectionState());
}

const notStarted = createStore<Pick<ConnectionStateValue, "connectedID">>({ connectedID: null });

/**
 * The connection generation, or null where no workspace runs (a view shown on
 * its own): what caches of the connection's objects are keyed by.
 */
export function useConnectedID(): number | null {
  return useStore<Pick<ConnectionStateValue, "connectedID">>(state ?? notStarted).connectedID;
}

/** Connects again with the window's current connection (a switched database stays switched). */
export function reconnect(): void {
  void connectionState().connect(connectionState().get().connection);
}

export const commandSearchOpen = createStore(false);

export const chatPanelOpened = createStore(false);

export function toggleChatPanel(wanted?: boolean): void {
  const next = wanted ?? !chatPanelOpened.get();
  chatPanelOpened.set(next);
  const cid = state?.get().connection.cid;
  if (cid !== undefined) void setStorage(cid, "chatPanel", next).catch(() => undefined);
}
