// What the pages know of R2 SQL: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as formTraits from "../rows/form-traits";
import * as dialectRows from "../rows/dialect-rows";
import * as wordLists from "../rows/words/stored-words";
import * as structureRows from "../rows/structure-dialects";
import * as urlValues from "../rows/url-rules";

export default {
  kind: "R2 SQL",
  icon: "R2",
  form: {
    traits: formTraits.traits("dev", false, false, { securityTab: false }),
    defaults: () => ({ account_id: "", bucket_name: "", api_token: "", readonly: false }),
    rows: ({ rows, c, t, ft, secret, text, accountPlaceholder }) => {
      rows.push(text(c, t("account"), ["account_id"], { placeholder: accountPlaceholder(c) }),
        text(c, t("bucket"), ["bucket_name"], { placeholder: "Bucket Name" }), secret(c, ft("apiToken"), ["api_token"]));
    },
  },
  url: {
    schemes: ["r2sql"],
    write: ({ out, o, q }) => {
      out.path = urlValues.str(o.bucket_name);
      q.account = urlValues.str(o.account_id);
      q.token = urlValues.str(o.api_token);
    },
    read: ({ o, q, path1 }) => {
      o.account_id = q.account ?? "";
      o.api_token = q.token ?? "";
      o.bucket_name = path1;
    },
  },
  sql: {
    dialect: {
      ...dialectRows.base,
      identifier: "plain",
      features: dialectRows.features(true, false, false, false, false),
      deleteTableTypes: dialectRows.DELETE_DROP,
      defaultSchema: dialectRows.fixed("default"),
      paging: "r2",
    },
    words: wordLists.words(["r2-keywords"], ["r2-functions"], ["r2-types"]),
    tokenizer: "sql",
    assistantName: "R2 SQL",
    structure: { ...structureRows.none, renameTable: "rename-table" },
    catalog: {
      databases: null,
      schemas: { from: "r2" },
      tables: { from: "r2" },
      columns: { from: "describe", sql: (q, schema, table) => `DESCRIBE ${q.entry({ schema, table })};`, notNullCell: true },
      schemaTables: { from: "r2" },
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
      structure: { from: "r2" },
      functions: null,
      keywords: null,
      dataTypes: null,
    },
  },
} satisfies KindModule<"R2 SQL">;
