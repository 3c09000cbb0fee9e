// What the pages know of Cloudflare D1: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as catalogStatements from "../rows/catalog-statements";
import * as columnStatements from "../rows/column-statements";
import * as indexStatements from "../rows/index-statements";
import * as keyStatements from "../rows/key-statements";
import * as routineStatements from "../rows/routine-statements";
import * as formTraits from "../rows/form-traits";
import * as dialectRows from "../rows/dialect-rows";
import * as wordLists from "../rows/words/stored-words";
import * as structureRows from "../rows/structure-dialects";
import * as urlValues from "../rows/url-rules";

export default {
  kind: "Cloudflare D1",
  icon: "D1",
  form: {
    traits: formTraits.traits(null, false, false),
    defaults: () => ({ account_id: "", database_id: "", api_token: "", api_origin: null, readonly: false }),
    rows: ({ rows, c, t, ft, secret, text, accountPlaceholder }) => {
      rows.push(text(c, t("account"), ["account_id"], { placeholder: accountPlaceholder(c) }),
        text(c, t("database"), ["database_id"], { placeholder: "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" }), secret(c, ft("apiToken"), ["api_token"]));
    },
  },
  url: {
    schemes: ["d1"],
    write: ({ out, o, q }) => {
      out.path = urlValues.str(o.database_id);
      q.account = urlValues.str(o.account_id);
      q.token = urlValues.str(o.api_token);
      if (urlValues.isSet(o.api_origin)) q.origin = urlValues.str(o.api_origin);
    },
    read: ({ o, path1, q }) => {
      o.database_id = path1;
      o.account_id = q.account ?? "";
      o.api_token = q.token ?? "";
      o.api_origin = q.origin ?? null;
    },
  },
  sql: {
    dialect: dialectRows.sqlite,
    words: wordLists.words(["common-keywords", "sqlite-keywords"], ["d1-functions"], ["sqlite-types"]),
    tokenizer: "sql",
    assistantName: "Cloudflare D1(SQLite compatible)",
    structure: structureRows.sqlite,
    catalog: {
      databases: null,
      schemas: catalogStatements.none,
      tables: catalogStatements.SQLITE_TABLES,
      columns: columnStatements.rows(columnStatements.sqlite),
      schemaTables: { from: "d1" },
      columnSample: "distinct-limit",
      foreignKeys: keyStatements.sqliteForeignKeys,
      reverseForeignKeys: null,
      schemaForeignKeys: { from: "per-table" },
      tableIndexes: indexStatements.sqliteTable,
      schemaIndexes: null,
      functions: null,
      triggers: routineStatements.sqliteTriggers,
    },
    editor: {
      structure: { from: "d1" },
      functions: null,
      keywords: null,
      dataTypes: null,
    },
  },
} satisfies KindModule<"Cloudflare D1">;
