// Builds the query page into e2e-dist/query/, served under /e2e-query/ by
// the browser tests (never embedded in the application).
import { resolve } from "node:path";
import { defineConfig } from "vite";

const web = resolve(import.meta.dirname, "../..");

export default defineConfig({
  root: web,
  base: "/e2e-query/",
  logLevel: "warn",
  build: {
    outDir: resolve(web, "e2e-dist/query"),
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: { query: resolve(import.meta.dirname, "query.html") },
      onwarn(warning, warn) {
        if (warning.code === "MODULE_LEVEL_DIRECTIVE") return;
        warn(warning);
      },
    },
  },
  worker: { format: "es" },
});
