// Builds one of the test pages (e2e/<name>-page) into a folder of this test
// process's own. The stub shell's and the real bridge's browser suites run
// the same files at the same time, and with one shared output folder one
// suite's build emptied it while the other's page was being served.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "vite";
import { web } from "./browser.mjs";

export async function buildTestPage(name) {
  const dir = mkdtempSync(join(tmpdir(), `velmorine-${name}-page-`));
  await build({ configFile: join(web, `e2e/${name}-page/vite.config.ts`), build: { outDir: dir, emptyOutDir: true } });
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}
