// The pages' fetch. Every HTTP request of a page (the AI providers' above all)
// leaves through the shell's HTTP client, never through the web view's own
// network stack, so it is not bound by the page's origin or content policy.
// Same contract as the global fetch: a Response whose body streams in as the
// shell receives it, and an AbortSignal that stops the request at any point.
import { asArrayBuffer, errorText, invoke } from "../shared/ipc";
import { toBase64 } from "./base64";

export interface ShellRequestInit extends RequestInit {
  /** Milliseconds to wait for the connection to be made. */
  connectTimeout?: number;
  /** How many redirects to follow (20 when not given); with 0 a redirect is the response. */
  maxRedirections?: number;
}

interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

// Statuses whose response has no body by definition (a Response refuses one).
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("The operation was aborted.", "AbortError");
}

// Back-end failures are network errors, which fetch reports as TypeError; the
// message is the back end's text as is.
function networkError(error: unknown): TypeError {
  return new TypeError(errorText(error));
}

function forget(promise: Promise<unknown>): void {
  promise.catch(() => undefined);
}

/** The request's headers; names a browser's Request would drop but the caller gave explicitly are kept. */
function requestHeaders(request: Request, init: ShellRequestInit | undefined): [string, string][] {
  const headers = new Headers(request.headers);
  if (init?.headers) {
    new Headers(init.headers).forEach((value, name) => {
      if (!headers.has(name)) headers.set(name, value);
    });
  }
  const list: [string, string][] = [];
  headers.forEach((value, name) => list.push([name, value]));
  return list;
}

async function requestBody(request: Request): Promise<string | null> {
  if (request.method === "GET" || request.method === "HEAD") return null;
  const bytes = new Uint8Array(await request.arrayBuffer());
  return bytes.length > 0 ? toBase64(bytes) : null;
}

export async function fetch(input: string | URL | Request, init?: ShellRequestInit): Promise<Response> {
  const signal = init?.signal ?? (input instanceof Request ? input.signal : undefined);
  if (signal?.aborted) throw abortReason(signal);
  const request = new Request(input, init);
  const body = await requestBody(request);
  if (signal?.aborted) throw abortReason(signal);

  let rid: number;
  try {
    rid = await invoke<number>("shell:http_fetch", {
      method: request.method,
      url: request.url,
      headers: requestHeaders(request, init),
      body,
      connectTimeout: init?.connectTimeout,
      maxRedirections: init?.maxRedirections,
    });
  } catch (error) {
    throw networkError(error);
  }

  // "sending" until the response's head is in, "body" while it streams,
  // "done" once the request is over (ended, failed, aborted or cancelled).
  let phase = "sending" as "sending" | "body" | "done";
  let rejectSend: (reason: unknown) => void = () => undefined;
  let bodyController: ReadableStreamDefaultController<Uint8Array> | undefined;
  const onAbort = () => {
    if (phase === "done" || !signal) return;
    const wasSending = phase === "sending";
    phase = "done";
    forget(invoke("shell:http_fetch_cancel", { rid }));
    if (wasSending) rejectSend(abortReason(signal));
    else bodyController?.error(abortReason(signal));
  };
  const finish = () => {
    phase = "done";
    signal?.removeEventListener("abort", onAbort);
  };
  if (signal?.aborted) {
    phase = "done";
    forget(invoke("shell:http_fetch_cancel", { rid }));
    throw abortReason(signal);
  }
  signal?.addEventListener("abort", onAbort);

  let head: ResponseHead;
  try {
    head = await new Promise<ResponseHead>((resolve, reject) => {
      rejectSend = reject;
      invoke<ResponseHead>("shell:http_fetch_send", { rid }).then(resolve, (error) => reject(networkError(error)));
    });
  } catch (error) {
    finish();
    throw error;
  }
  if (phase === "done") throw signal ? abortReason(signal) : networkError("Request cancelled");
  phase = "body";

  const hasBody = request.method !== "HEAD" && !NULL_BODY_STATUSES.has(head.status);
  const stream = hasBody
    ? new ReadableStream<Uint8Array>({
        start(controller) {
          bodyController = controller;
        },
        async pull(controller) {
          // Every reply is the next chunk and one byte more: 1 at the end, 0 before.
          for (;;) {
            let reply: Uint8Array;
            try {
              reply = new Uint8Array(asArrayBuffer(await invoke("shell:http_fetch_read_body", { rid })));
            } catch (error) {
              if (phase === "done") return;
              finish();
              controller.error(networkError(error));
              return;
            }
            if (phase === "done") return;
            const finished = reply.length === 0 || reply[reply.length - 1] === 1;
            const data = reply.subarray(0, Math.max(0, reply.length - 1));
            if (data.length > 0) controller.enqueue(data);
            if (finished) {
              finish();
              controller.close();
              return;
            }
            if (data.length > 0) return;
          }
        },
        cancel() {
          if (phase === "done") return;
          finish();
          forget(invoke("shell:http_fetch_cancel_body", { rid }));
        },
      })
    : null;

  let response: Response;
  try {
    response = new Response(stream, { status: head.status, statusText: head.statusText, headers: head.headers });
  } catch (error) {
    finish();
    forget(invoke("shell:http_fetch_cancel_body", { rid }));
    throw networkError(error);
  }
  if (!stream) {
    // Nothing will be read: free the request now.
    finish();
    forget(invoke("shell:http_fetch_cancel_body", { rid }));
  }
  Object.defineProperty(response, "url", { value: head.url });
  return response;
}
