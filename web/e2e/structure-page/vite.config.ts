// Builds the structure editor's test page into e2e-dist/structure/, served under /e2e-structure/ by
// the browser tests (never embedded in the application).
import { resolve } from "node:path";
import { defineConfig } from "vite";

const web = resolve(import.meta.dirname, "../..");

export default defineConfig({
  root: web,
  base: "/e2e-structure/",
  logLevel: "warn",
  build: {
    outDir: resolve(web, "e2e-dist/structure"),
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: { structure: resolve(import.meta.dirname, "structure.html") },
      onwarn(warning, warn) {
        if (warning.code === "MODULE_LEVEL_DIRECTIVE") return;
        warn(warning);
      },
    },
  },
  worker: { format: "es" },
});
