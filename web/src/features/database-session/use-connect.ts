// Opens the window's connection, again on request; only the latest attempt may
// change the state, so an older reply arriving late is ignored.
import { useCallback, useEffect, useRef, useState } from "react";
import type { ConnectionConfig } from "../../shared/connection-record";
import { errorText } from "../../shared/ipc";
import { DatabaseCommands } from "./commands";

export type ConnectState = { kind: "connecting" } | { kind: "connected" } | { kind: "failed"; error: string };

export function useConnect(config: ConnectionConfig): [ConnectState, () => void] {
  const [state, setState] = useState<ConnectState>({ kind: "connecting" });
  const attempt = useRef(0);
  const connect = useCallback(() => {
    const mine = ++attempt.current;
    setState({ kind: "connecting" });
    DatabaseCommands.connect(config).then(
      () => mine === attempt.current && setState({ kind: "connected" }),
      (error) => mine === attempt.current && setState({ kind: "failed", error: errorText(error) }),
    );
  }, [config]);
  useEffect(connect, [connect]);
  return [state, connect];
}
