// The compiled matcher's bytes, a file of the build (web/generated, made by
// scripts/build-fuzzy-search.sh before the bundle). Instantiating from bytes
// needs only 'wasm-unsafe-eval' in the page's policy.
import url from "../../../generated/fuzzy-search.wasm?url";

export async function fuzzySearchBytes(): Promise<ArrayBuffer> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`The fuzzy matcher did not load (${response.status})`);
  return response.arrayBuffer();
}
