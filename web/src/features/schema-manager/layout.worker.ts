// One layout, off the page thread: the graph comes in, the positions go out.
import ELK from "elkjs/lib/elk.bundled.js";
import { layoutGraph, type LayoutInput } from "./layout-graph";

const elk = new ELK();
self.onmessage = (event: MessageEvent<LayoutInput>) => {
  layoutGraph(elk, event.data).then(
    (positions) => self.postMessage({ positions }),
    (error: unknown) => self.postMessage({ error: String(error) }),
  );
};
