import { resolve } from "node:path";
import { defineConfig } from "vitest/config";

const root = import.meta.dirname;

// Four documents, one per window kind. The shell serves dist/ from memory under
// app://localhost/, so everything must be plain files: no inline scripts, no
// data: URLs for scripts, nothing fetched from a development server.
export default defineConfig({
  root,
  base: "/",
  // `npm run dev`: the same four pages for a development build of the desktop
  // application started with --dev-server, which loads them from exactly this
  // address (and only after checking that its listener is the same user's).
  // Loopback only, and this port or none: on another one the application
  // would find nothing, or someone else's server.
  server: { host: "127.0.0.1", port: 5173, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    // The code editor's chunk is a few megabytes by itself, served from memory.
    chunkSizeWarningLimit: 5000,
    rollupOptions: {
      // React Query marks its modules "use client"; a single-page bundle has no use for it.
      onwarn(warning, warn) {
        if (warning.code === "MODULE_LEVEL_DIRECTIVE") return;
        warn(warning);
      },
      input: {
        connections: resolve(root, "connections.html"),
        database: resolve(root, "database.html"),
        settings: resolve(root, "settings.html"),
        backup: resolve(root, "backup.html"),
      },
      output: {
        // A script holding one character beyond Latin-1 is kept by the web engine as two bytes per
        // character, the whole file: the code editor's chunk (a few CJK line-break characters) took twice
        // its size in every window that shows an editor. Escaped, each script is held one byte a character.
        charset: "ascii",
        // The shared style sheet keeps its name: every page loads "init", the editor pages also "db".
        manualChunks(id: string) {
          if (id.endsWith("/src/styles/init.css")) return "init";
          // The features' own rules join the page rules in "db", so a page links two sheets at most;
          // the lazily loaded chunks bring the sheets of their libraries themselves.
          if (id.endsWith("/src/styles/db.css") || (id.includes("/src/features/") && id.endsWith(".css"))) return "db";
          // The code editor is a chunk of its own, loaded only by the pages that show an editor.
          if (/\/node_modules\/(monaco-editor|marked|dompurify|@vscode\/diff)\//.test(id) && !id.endsWith(".css")) return "code-editor";
          if (id.includes("/node_modules/") && !id.endsWith(".css")) return undefined;
          return undefined;
        },
      },
    },
  },
  // The workers' scripts are held the same way.
  worker: { format: "es", rollupOptions: { output: { charset: "ascii" } } },
  test: {
    include: ["tests/**/*.test.ts", "src/features/**/*.test.ts"],
    environment: "node",
    // The page fetches the compiled matcher; the module tests read the same file.
    alias: [{ find: /^\.\/wasm-bytes$/, replacement: resolve(root, "tests/fuzzy-wasm-bytes.ts") }],
  },
});
