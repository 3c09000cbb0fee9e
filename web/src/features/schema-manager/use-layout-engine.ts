// The relationship view's layout engine, started when the view mounts and
// ended when it unmounts; the answer lays out through it.
import { useCallback, useEffect, useRef } from "react";
import type { DiagramEdge, DiagramNode } from "./diagram";
import { startLayoutEngine, type LayoutEngine } from "./layout";

export function useLayoutEngine(): (nodes: readonly DiagramNode[], edges: readonly DiagramEdge[]) => Promise<DiagramNode[] | null> {
  const engine = useRef<LayoutEngine | null>(null);
  useEffect(() => {
    engine.current ??= startLayoutEngine();
    return () => {
      engine.current?.dispose();
      engine.current = null;
    };
  }, []);
  return useCallback((nodes, edges) => (engine.current ??= startLayoutEngine()).layout(nodes, edges), []);
}
