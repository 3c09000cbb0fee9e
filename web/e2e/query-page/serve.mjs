// Serves the query tab and table view test page in place of database.html's entry.
import { routeTestPage } from "../support/page-routes.mjs";

export const routeQueryPage = (ctx, dir) => routeTestPage(ctx, dir, "query", "query.html");

export function queryPageUrl(baseUrl, connection, extra = "") {
  return `${baseUrl}/database.html?query-page=1&connection=${encodeURIComponent(JSON.stringify(connection))}#${extra}`;
}

