// Serves the grid's test page in place of database.html's entry.
import { routeTestPage } from "../support/page-routes.mjs";

export const routeGridPage = (ctx, dir) => routeTestPage(ctx, dir, "grid", "grid.html");

export function gridUrl(baseUrl, connection, sql, extra = "") {
  return `${baseUrl}/database.html?grid-page=1&connection=${encodeURIComponent(JSON.stringify(connection))}#sql=${encodeURIComponent(sql)}${extra}`;
}

