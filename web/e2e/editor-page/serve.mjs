// Serves the editor's test page in place of database.html's entry: the document
// keeps what the server injects (its bridge script), the page's own files come
// from e2e-dist/editor.
import { readFileSync } from "node:fs";
import { extname, join } from "node:path";

const MIME = { ".js": "text/javascript", ".css": "text/css", ".html": "text/html", ".woff2": "font/woff2", ".ttf": "font/ttf" };

export async function routeEditorPage(ctx, dir) {
  await ctx.route(/\/e2e-editor\//, async (route) => {
    const path = new URL(route.request().url()).pathname.replace(/^.*\/e2e-editor\//, "");
    try {
      const body = readFileSync(join(dir, path));
      await route.fulfill({ status: 200, contentType: MIME[extname(path)] ?? "application/octet-stream", body });
    } catch {
      await route.fulfill({ status: 404, body: "" });
    }
  });
  await ctx.route(/\/database\.html\?.*editor-page/, async (route) => {
    const response = await route.fetch();
    const served = await response.text();
    const injected = [...served.matchAll(/<script src="[^"]*__(?:bridge|stub)[^"]*"><\/script>/g)].map((m) => m[0]).join("");
    const page = readFileSync(join(dir, "e2e/editor-page/editor.html"), "utf8").replace("<head>", `<head>${injected}`);
    await route.fulfill({ response, body: page, headers: { ...response.headers(), "content-type": "text/html; charset=utf-8" } });
  });
}

export function editorUrl(baseUrl, connection, hash = "") {
  return `${baseUrl}/database.html?editor-page=1&connection=${encodeURIComponent(JSON.stringify(connection))}#${hash}`;
}
