// Builds the editor test page into e2e-dist/editor/, served under /e2e-editor/ by
// the browser tests (never embedded in the application).
import { resolve } from "node:path";
import { defineConfig } from "vite";

const web = resolve(import.meta.dirname, "../..");

export default defineConfig({
  root: web,
  base: "/e2e-editor/",
  logLevel: "warn",
  build: {
    outDir: resolve(web, "e2e-dist/editor"),
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    // The code editor alone is a few megabytes; the test page is never embedded.
    chunkSizeWarningLimit: 5000,
    rollupOptions: {
      input: { editor: resolve(import.meta.dirname, "editor.html") },
      onwarn(warning, warn) {
        if (warning.code === "MODULE_LEVEL_DIRECTIVE") return;
        warn(warning);
      },
    },
  },
  worker: { format: "es" },
});
