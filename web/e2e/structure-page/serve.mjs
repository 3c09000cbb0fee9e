// Serves the structure editor's test page in place of database.html's entry.
import { routeTestPage } from "../support/page-routes.mjs";

export const routeStructurePage = (ctx, dir) => routeTestPage(ctx, dir, "structure", "structure.html");

export function structureUrl(baseUrl, connection, params) {
  return `${baseUrl}/database.html?structure-page=1&connection=${encodeURIComponent(JSON.stringify(connection))}#${new URLSearchParams(params)}`;
}
