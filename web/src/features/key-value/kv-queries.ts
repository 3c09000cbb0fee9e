// The key-value data the window caches: the namespace list (shared by the key
// list and the console) and the key details, both per connect attempt.
import { useQuery } from "@tanstack/react-query";
import { errorText } from "../../shared/ipc";
import { queryClient } from "../../shared/startup";
import { DatabaseCommands } from "../database-session/commands";
import { connectionState, useConnectionState } from "../workspace-state/page-state";
import type { KeyRef, KvInput } from "./values";

export const namespacesKey = (connectedID: number | null) => ["kv_namespaces", connectedID] as const;

export function useNamespaces() {
  const { connectedID } = useConnectionState();
  return useQuery({
    queryKey: namespacesKey(connectedID),
    queryFn: () => DatabaseCommands.kv.namespaces(),
    enabled: connectedID !== null,
    staleTime: Infinity,
    gcTime: Infinity,
  });
}

export function reloadNamespaces(): Promise<void> {
  return queryClient.refetchQueries({ queryKey: namespacesKey(connectionState().get().connectedID), exact: true });
}

/** A fetch of `kv_get` with when it started and how long it took, failed or not. */
export interface KeyFetch { started: number; duration: number; input?: KvInput; error?: string }

export const keyDetailKey = (connectedID: number | null, ref: KeyRef) =>
  ["kv_get", connectedID, ref.namespace.id, ref.key.type, ref.key.value] as const;

export function useKeyDetail(ref: KeyRef) {
  const { connectedID } = useConnectionState();
  return useQuery({
    queryKey: keyDetailKey(connectedID, ref),
    queryFn: async (): Promise<KeyFetch> => {
      const started = Date.now();
      const clock = performance.now();
      try {
        const input = (await DatabaseCommands.kv.get(ref.namespace.id, ref.key)) as KvInput;
        return { started, duration: Math.round(performance.now() - clock), input };
      } catch (error) {
        return { started, duration: Math.round(performance.now() - clock), error: errorText(error) };
      }
    },
    enabled: connectedID !== null,
    staleTime: Infinity,
    gcTime: Infinity,
  });
}
