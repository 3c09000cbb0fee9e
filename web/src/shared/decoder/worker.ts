// ReplyDecoder: a module worker that turns PackedValue replies into page values
// off the page's thread. Each request is answered in the order it arrives.
import type { DecodeRequest } from "./protocol";
import { handleRequest } from "./handle-request";

interface WorkerScope {
  addEventListener(type: "message", listener: (event: MessageEvent<DecodeRequest>) => void): void;
  postMessage(message: unknown, transfer: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;

scope.addEventListener("message", (event) => {
  const { answer, transfer } = handleRequest(event.data);
  scope.postMessage(answer, transfer);
});
