// Serves the editor's test page in place of database.html's entry.
import { routeTestPage } from "../support/page-routes.mjs";

export const routeEditorPage = (ctx, dir) => routeTestPage(ctx, dir, "editor", "editor.html");

export function editorUrl(baseUrl, connection, hash = "") {
  return `${baseUrl}/database.html?editor-page=1&connection=${encodeURIComponent(JSON.stringify(connection))}#${hash}`;
}
