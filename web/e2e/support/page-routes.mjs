// Serves a test page in place of database.html's entry: the document keeps
// what the server injects (its bridge script), the page's own files come from
// e2e-dist/<name>. Native menus and the save dialog, which a browser tab does
// not have, are answered from window.__nativeAnswers when asked for; every
// other call goes to the server's bridge.
import { readFileSync } from "node:fs";
import { extname, join } from "node:path";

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
  if (!nativeAnswers) return;
  await ctx.addInitScript(() => {
    const define = Object.defineProperty;
    const answers = { menu: null, savePath: null, menus: [], saves: [] };
    window.__nativeAnswers = answers;
    const pick = (items, path) => {
      let list = items;
      for (const [i, label] of path.entries()) {
        const item = list.find((x) => x.label === label);
        if (!item) return null;
        if (i === path.length - 1) return item.enabled ? item.id : null;
        list = item.items ?? [];
      }
      return null;
    };
    Object.defineProperty = function (target, key, desc) {
      if (target === window && key === "__VELMORINE_IPC__" && desc && desc.value) {
        const real = desc.value;
        const invoke = async (cmd, args) => {
          if (cmd === "shell:menu_popup") { answers.menus.push(args.items); return answers.menu ? pick(args.items, answers.menu) : null; }
          if (cmd === "shell:dialog_save" && answers.savePath !== null) { answers.saves.push(args); return answers.savePath; }
          return real.invoke(cmd, args);
        };
        desc = { ...desc, value: Object.freeze({ ...real, invoke }) };
      }
      return define.call(Object, target, key, desc);
    };
  });
}
