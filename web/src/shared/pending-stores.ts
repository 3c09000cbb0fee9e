// What the page still has to store: edits a saver holds back until typing
// pauses, and store commands whose answer has not come yet. Before a window
// goes (its close button, the window manager's close, the application
// quitting) the shell asks the page to settle them, so nothing typed a moment
// before is lost with the window.

/** Starts a held-back store now; may return its command's promise. */
export type PendingFlush = () => unknown;

const waiting = new Set<PendingFlush>();
const answering = new Set<Promise<unknown>>();

/** A saver holding an edit back joins; the returned function leaves (once it has stored or dropped it). */
export function joinPendingStores(flush: PendingFlush): () => void {
  waiting.add(flush);
  return () => { waiting.delete(flush); };
}

/** A store command on its way: settling waits for its answer. Answers the same promise. */
export function trackStore<T>(store: Promise<T>): Promise<T> {
  answering.add(store);
  const done = () => { answering.delete(store); };
  store.then(done, done);
  return store;
}

export interface HeldBackStore {
  /** Drops the store (a newer edit replaces it, or its view goes). */
  cancel(): void;
}

/** One store made `delay` ms from now, or at once when the window closes sooner. */
export function holdBackStore(delay: number, store: () => unknown): HeldBackStore {
  const run = () => {
    cancel();
    return store();
  };
  const timer = setTimeout(run, delay);
  const leave = joinPendingStores(run);
  function cancel() {
    clearTimeout(timer);
    leave();
  }
  return { cancel };
}

// The local store's writes, by the command names' own pattern; the engines'
// statements and the read commands are not waited for.
const STORE_COMMAND = /^(?:create|update|delete|set|rename|duplicate|clear|import|export)_|^connection_sort$/;

export function isStoreCommand(command: string): boolean {
  return STORE_COMMAND.test(command);
}

function flushAll(): void {
  for (const flush of [...waiting]) {
    try {
      const started = flush();
      if (started instanceof Promise) trackStore(started);
    } catch (error) {
      console.error(error);
    }
  }
}

async function answered(): Promise<void> {
  // A store may start another (a rule list announced after it was written).
  while (answering.size > 0) await Promise.allSettled([...answering]);
}

// Keys typed just before the close may still be on their way to a busy page,
// one after another: while they keep coming (a short while at most) the page
// waits for them, then stores again what they changed.
const INPUT_QUIET_MS = 200;
const INPUT_WAIT_MS = 1000;
let lastInput = Number.NEGATIVE_INFINITY;

/** A key or an edit has reached the page. */
export function notePageInput(): void {
  lastInput = performance.now();
}

async function inputQuiet(): Promise<void> {
  const start = performance.now();
  while (performance.now() - lastInput < INPUT_QUIET_MS && performance.now() - start < INPUT_WAIT_MS)
    await new Promise((next) => setTimeout(next, 50));
}

/** Every held-back store made now; resolves once every store command has answered, failed ones too. */
export async function settlePendingStores(): Promise<void> {
  flushAll();
  await answered();
  await inputQuiet();
  // Stored after the first ones have answered, so a later text never lands first.
  flushAll();
  await answered();
}

declare global {
  // eslint-disable-next-line no-var
  var __VELMORINE_SETTLE__: (() => Promise<void>) | undefined;
}

/** The shell calls this before the window goes and waits (a bounded while) for its answer. */
export function offerSettleToShell(): void {
  for (const type of ["keydown", "input", "compositionend", "paste"]) window.addEventListener(type, notePageInput, true);
  Object.defineProperty(globalThis, "__VELMORINE_SETTLE__", {
    value: settlePendingStores, writable: false, configurable: false, enumerable: false,
  });
}
