// The window's connect attempts: connecting, connected or failed. Every cache of
// engine data is keyed by the attempt number, so a new attempt fetches again;
// an attempt overtaken by a newer one changes nothing when it ends.
import type { ConnectionItem } from "../../shared/connection-record";
import { errorText } from "../../shared/ipc";
import { createStore, type Store } from "../../shared/store";
import { KeyValueType } from "../dialect";

export interface ConnectionStateValue {
  connection: ConnectionItem;
  connectID: number | null;
  connectedID: number | null;
  connectError: string | null;
  isKv: boolean;
}

export type ConnectPhase = "connecting" | "connected" | "failed";

export function phaseOf(s: Pick<ConnectionStateValue, "connectID" | "connectedID">): ConnectPhase {
  if (s.connectID === null) return "connecting";
  return s.connectedID === s.connectID ? "connected" : "failed";
}

const kvKinds: readonly string[] = Object.values(KeyValueType);

export interface ConnectionState extends Store<ConnectionStateValue> {
  connect(connection: ConnectionItem): Promise<void>;
}

export function createConnectionState(initial: ConnectionItem, open: (config: ConnectionItem["config"]) => Promise<unknown>): ConnectionState {
  let attempts = 0;
  const store = createStore<ConnectionStateValue>({
    connection: initial, connectID: null, connectedID: null, connectError: null, isKv: kvKinds.includes(initial.config.type),
  });
  return {
    ...store,
    async connect(connection) {
      const n = ++attempts;
      store.set({ connection, connectID: null, connectedID: null, connectError: null, isKv: kvKinds.includes(connection.config.type) });
      try {
        await open(connection.config);
        if (n === attempts) store.set({ ...store.get(), connectID: n, connectedID: n, connectError: null });
      } catch (error) {
        if (n === attempts) store.set({ ...store.get(), connectID: n, connectedID: null, connectError: errorText(error) });
      }
    },
  };
}
