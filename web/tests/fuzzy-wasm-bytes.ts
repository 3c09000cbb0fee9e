// The module tests' stand-in for the page's fetch of the compiled matcher:
// the same file, built first when needed and read from disk.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

const web = resolve(import.meta.dirname, "..");

export async function fuzzySearchBytes(): Promise<ArrayBuffer> {
  execFileSync(resolve(web, "scripts/build-fuzzy-search.sh"), { stdio: "inherit" });
  const bytes = readFileSync(resolve(web, "generated/fuzzy-search.wasm"));
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
}
