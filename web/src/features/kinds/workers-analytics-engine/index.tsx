// What the pages know of Workers Analytics Engine: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as catalogStatements from "../rows/catalog-statements";
import * as formTraits from "../rows/form-traits";
import * as dialectRows from "../rows/dialect-rows";
import * as wordLists from "../rows/words/stored-words";
import * as structureRows from "../rows/structure-dialects";
import * as urlValues from "../rows/url-rules";

export default {
  kind: "Workers Analytics Engine",
  icon: "AE",
  form: {
    traits: formTraits.traits(null, false, false, { securityTab: false }),
    defaults: () => ({ account_id: "", api_token: "", readonly: false }),
    rows: ({ rows, c, t, ft, secret, text, accountPlaceholder }) => {
      rows.push(text(c, t("account"), ["account_id"], { placeholder: accountPlaceholder(c) }), secret(c, ft("apiToken"), ["api_token"]));
    },
  },
  url: {
    schemes: ["workers-analytics-engine"],
    write: ({ q, o }) => {
      q.account = urlValues.str(o.account_id);
      q.token = urlValues.str(o.api_token);
    },
    read: ({ o, q }) => {
      o.account_id = q.account ?? "";
      o.api_token = q.token ?? "";
    },
  },
  sql: {
    dialect: {
      ...dialectRows.base,
      schemaInEntry: false,
      features: dialectRows.features(false, false, false, false, false),
      deleteTableTypes: dialectRows.DELETE_DROP,
      countFunction: "COUNT()",
    },
    words: wordLists.words(["workers-analytics-keywords"], ["workers-analytics-functions"]),
    tokenizer: "sql",
    assistantName: "Cloudflare Workers Analytics Engine",
    structure: { ...structureRows.none, renameTable: "rename-table" },
    catalog: {
      databases: null,
      schemas: catalogStatements.none,
      tables: { from: "listed", key: "Dataset", sql: "SHOW TABLES" },
      columns: { from: "fixed" },
      schemaTables: { from: "workers-analytics" },
      columnSample: "distinct-limit",
      foreignKeys: null,
      reverseForeignKeys: null,
      schemaForeignKeys: null,
      tableIndexes: null,
      schemaIndexes: null,
      functions: null,
      triggers: null,
    },
    editor: {
      structure: { from: "workers-analytics" },
      functions: null,
      keywords: null,
      dataTypes: null,
    },
  },
} satisfies KindModule<"Workers Analytics Engine">;
