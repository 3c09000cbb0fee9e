// What the pages know of BigQuery: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as catalogStatements from "../rows/catalog-statements";
import * as columnStatements from "../rows/column-statements";
import * as indexStatements from "../rows/index-statements";
import * as schemaTableStatements from "../rows/schema-table-statements";
import * as formTraits from "../rows/form-traits";
import * as dialectRows from "../rows/dialect-rows";
import * as wordLists from "../rows/words/stored-words";
import * as structureRows from "../rows/structure-dialects";
import * as urlValues from "../rows/url-rules";

export default {
  kind: "BigQuery",
  icon: "BQ",
  form: {
    traits: formTraits.traits(null, false, false),
    defaults: () => ({ project_id: null, dataset: null, auth: { type: "jsonkey", options: { content: null } }, readonly: false }),
    rows: ({ rows, c, ft, text, Row, Note, FileButton }) => {
      rows.push(
        text(c, ft("projectId"), ["project_id"], { placeholder: ft("projectId"), nullable: true, title: ft("projectIdTip") }),
        text(c, ft("dataset"), ["dataset"], { placeholder: ft("dataset"), nullable: true, title: ft("datasetTip") }),
        <Row key="jsonkey" label={ft("jsonKey")}>
          <FileButton name={ft("jsonKeyFile")} value={c.get(["auth", "options", "content"])} onChange={(v) => c.set(["auth", "options", "content"], v)} nullOnCancel />
          <Note>{ft("jsonKeyHint")}</Note>
        </Row>);
    },
  },
  url: {
    schemes: ["bigquery"],
    write: ({ o, q }) => {
      if (urlValues.isSet(o.project_id)) q.project_id = urlValues.str(o.project_id);
      if (urlValues.isSet(o.dataset)) q.dataset = urlValues.str(o.dataset);
    },
    read: ({ o, q }) => {
      o.project_id = q.project_id ?? null;
      o.dataset = q.dataset ?? null;
    },
  },
  sql: {
    dialect: {
      ...dialectRows.base,
      identifier: "backtick",
      text: "newline-escaped",
      bytes: "from_hex",
      capabilities: dialectRows.caps("ynnynnnn"),
      deleteTableTypes: dialectRows.DELETE_DROP,
      defaultSchema: dialectRows.option("dataset"),
    },
    words: wordLists.words(["common-keywords", "bigquery-keywords"], ["bigquery-functions"], ["bigquery-types"]),
    tokenizer: "sql",
    assistantName: "BigQuery",
    structure: { ...structureRows.none, createDatabase: true, schemaAs: "DATABASE", duplicateTable: structureRows.copy(structureRows.asSelect, structureRows.like), dropIndex: "drop-search-index" },
    catalog: {
      databases: catalogStatements.BIGQUERY_DATASETS,
      schemas: catalogStatements.rows(catalogStatements.BIGQUERY_DATASETS),
      tables: { from: "bigquery" },
      columns: columnStatements.rows(columnStatements.bigquery),
      schemaTables: schemaTableStatements.rows(schemaTableStatements.bigquery),
      columnSample: "distinct-limit",
      foreignKeys: null,
      reverseForeignKeys: null,
      schemaForeignKeys: null,
      tableIndexes: indexStatements.bigqueryTable,
      schemaIndexes: (q, schema) => `SELECT table_name, index_name, 0, index_column_name FROM ${q.id(schema)}.INFORMATION_SCHEMA.SEARCH_INDEX_COLUMNS;`,
      functions: null,
      triggers: null,
    },
    editor: {
      structure: { from: "bigquery" },
      functions: null,
      keywords: null,
      dataTypes: null,
    },
  },
} satisfies KindModule<"BigQuery">;
