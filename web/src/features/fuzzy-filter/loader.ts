// Loads the compiled matcher at most once per page, on first use, so pages
// that never search never fetch it.
import { instantiateFuzzySearch, type FuzzySearchModule } from "./matcher";
import { fuzzySearchBytes } from "./wasm-bytes";

let module: FuzzySearchModule | null = null;
let loading: Promise<FuzzySearchModule> | null = null;
const waiting = new Set<() => void>();

export function loadedFuzzySearch(): FuzzySearchModule | null {
  return module;
}

export function loadFuzzySearch(): Promise<FuzzySearchModule> {
  loading ??= fuzzySearchBytes().then(instantiateFuzzySearch).then((m) => {
    module = m;
    for (const done of [...waiting]) done();
    waiting.clear();
    return module;
  });
  return loading;
}

/** Calls back once the module is ready (at once when it already is). */
export function whenFuzzySearchReady(done: () => void): () => void {
  if (module) {
    done();
    return () => undefined;
  }
  waiting.add(done);
  return () => waiting.delete(done);
}
