// Builds the single-value views' test page into e2e-dist/big-value/, served
// from that folder by the stub server for the benchmark and the browser tests
// (never embedded in the application).
import { resolve } from "node:path";
import { defineConfig } from "vite";

const web = resolve(import.meta.dirname, "../..");

export default defineConfig({
  root: web,
  base: "/",
  logLevel: "warn",
  build: {
    outDir: resolve(web, "e2e-dist/big-value"),
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: { big: resolve(import.meta.dirname, "big.html") },
      onwarn(warning, warn) {
        if (warning.code === "MODULE_LEVEL_DIRECTIVE") return;
        warn(warning);
      },
    },
  },
  worker: { format: "es" },
});
