// A view that loads a list and then changes it itself (appending what it
// just created) must not let the load's answer land after such a change: the
// answer was read before the change and would put back the list without it.
// `track` keeps the view's latest load (with its handling of the answer);
// `afterLoad` resolves once that load has landed, failed or not, and a change
// that can come while the list loads waits for it first.
import { useCallback, useRef } from "react";

export interface AfterLoad {
  track: (load: Promise<unknown>) => void;
  afterLoad: () => Promise<void>;
}

export function useAfterLoad(): AfterLoad {
  const latest = useRef<Promise<unknown>>(Promise.resolve());
  const track = useCallback((load: Promise<unknown>) => { latest.current = load; }, []);
  const afterLoad = useCallback(() => latest.current.then(() => undefined, () => undefined), []);
  return { track, afterLoad };
}
