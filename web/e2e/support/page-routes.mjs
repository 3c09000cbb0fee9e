// Serves a test page in place of database.html's entry: the document keeps
// what the server injects (its bridge script), the page's own files come from
// e2e-dist/<name>. Native menus and the file dialogs, which a browser tab does
// not have, are answered from window.__nativeAnswers (native-shell.mjs); every
// other call goes to the server's bridge.
import { readFileSync } from "node:fs";
import { extname, join } from "node:path";
import { answerNativeShell } from "./native-shell.mjs";

const MIME = { ".js": "text/javascript", ".css": "text/css", ".html": "text/html", ".woff2": "font/woff2", ".ttf": "font/ttf" };

/** Routes `?<name>-page` to `e2e/<name>-page/<html>` and `/e2e-<name>/` to the page's built files under `dir`. */
export async function routeTestPage(ctx, dir, name, html, { nativeAnswers = true } = {}) {
  await ctx.route(new RegExp(`/e2e-${name}/`), async (route) => {
    const path = new URL(route.request().url()).pathname.replace(new RegExp(`^.*/e2e-${name}/`), "");
    try {
      const body = readFileSync(join(dir, path));
      await route.fulfill({ status: 200, contentType: MIME[extname(path)] ?? "application/octet-stream", body });
    } catch {
      await route.fulfill({ status: 404, body: "" });
    }
  });
  await ctx.route(new RegExp(`/database\\.html\\?.*${name}-page`), async (route) => {
    const response = await route.fetch();
    const served = await response.text();
    const injected = [...served.matchAll(/<script src="[^"]*__(?:bridge|stub)[^"]*"><\/script>/g)].map((m) => m[0]).join("");
    const page = readFileSync(join(dir, `e2e/${name}-page/${html}`), "utf8").replace("<head>", `<head>${injected}`);
    await route.fulfill({ response, body: page, headers: { ...response.headers(), "content-type": "text/html; charset=utf-8" } });
  });
  if (nativeAnswers) await answerNativeShell(ctx);
}
