// The new-table view: a working definition of columns (with foreign keys),
// indexes and checks, its statements in the preview, and "Create", which sends
// them. Nothing is validated here: the engine's refusal is the message.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { parentOf, useDismiss } from "../../shared/ui/use-dismiss";
import { t } from "../../shared/i18n/translation";
import { showFailure } from "../../shared/ui/failure";
import { BusyLabel } from "../../shared/ui/busy-label";
import type { DatabaseClient } from "../dialect/client";
import { ForeignKeyAction, type TableEntry } from "../kinds/rows/values";
import type { TablesMap } from "../catalog/catalog";
import type { CheckDefinition, ForeignKeyDefinition, IndexDefinition } from "../structure-statements/statements";
import {
  columnSuggestions, firstColumn, foreignKeyLabel, newCheck, newColumn, newForeignKey, newIndex, pickSchema, runStatements,
  type CreateColumn,
} from "./edit-plan";
import { Flag, IndexColumnChip, IndexOptionChip, Preview } from "./parts";
import "./table-structure.css";

export interface TableCreateViewProps {
  client: DatabaseClient;
  readonly: boolean;
  tables: TablesMap;
  /** The schema list of the schema tree: the table map's schemas, the default one first. */
  schemas: readonly string[];
  defaultSchema: string;
  /** The engine's data-type list; the first entry is the first column's type. */
  dataTypes: readonly string[];
  reloadTables: () => Promise<unknown>;
  onCreated: (entry: TableEntry) => void;
}

const ACTIONS = Object.values(ForeignKeyAction);

export function TableCreateView(props: TableCreateViewProps): ReactNode {
  const { client, readonly, tables, schemas, dataTypes } = props;
  const [schema, setSchema] = useState(pickSchema(schemas, props.defaultSchema));
  const [table, setTable] = useState("");
  const nextId = useRef(1);
  const [columns, setColumns] = useState<CreateColumn[]>(() => (dataTypes.length > 0 ? [firstColumn(dataTypes[0]!)] : []));
  const [indexs, setIndexs] = useState<IndexDefinition[]>([]);
  const [checks, setChecks] = useState<CheckDefinition[]>([]);
  const [creating, setCreating] = useState(false);
  const [openFk, setOpenFk] = useState<string | null>(null);
  const [openIndexColumn, setOpenIndexColumn] = useState<string | null>(null);

  useEffect(() => setSchema((s) => pickSchema(schemas, s)), [schemas]);
  // A data-type list that arrives late still gives the "id" column, unless a column was added meanwhile.
  useEffect(() => {
    if (dataTypes.length > 0) setColumns((cols) => (cols.length === 0 && nextId.current === 1 ? [firstColumn(dataTypes[0]!)] : cols));
  }, [dataTypes]);

  const entry = { schema, table };
  const definition = { columns: columns.map(({ id: _id, ...c }) => c), indexs, checks };
  const statements = useMemo(() => client.createTableSql(entry, definition), [client, schema, table, columns, indexs, checks]);

  const setColumn = (i: number, patch: Partial<CreateColumn>) => setColumns((cols) => cols.map((c, k) => (k === i ? { ...c, ...patch } : c)));
  const setFk = (i: number, j: number, patch: Partial<ForeignKeyDefinition>) =>
    setColumn(i, { foreignKeys: columns[i]!.foreignKeys.map((fk, k) => (k === j ? { ...fk, ...patch } : fk)) });
  const setIndex = (i: number, index: IndexDefinition) => setIndexs((list) => list.map((x, k) => (k === i ? index : x)));

  async function create(): Promise<void> {
    setCreating(true);
    try {
      await runStatements(statements, client);
    } catch (error) {
      showFailure("createFailed", error);
      setCreating(false);
      return;
    }
    await props.reloadTables().catch(() => undefined);
    setCreating(false);
    props.onCreated({ schema, table });
  }

  return (
    <div className="ts-view" data-testid="table-create-view">
      <div className="ts-toolbar">
        {client.features.multipleSchemas && (
          <select value={schema} onChange={(e) => setSchema(e.target.value)} data-testid="schema-select">
            {schemas.map((s) => <option key={s} value={s}>{s}</option>)}
          </select>
        )}
        <input placeholder={t("tableName")} value={table} onChange={(e) => setTable(e.target.value)} data-testid="table-name" />
        <span className="ts-spacer" />
        <Preview sql={statements.join("\n")} format />
        {!readonly && (
          <button type="button" className="button primary" disabled={creating} onClick={() => void create()} data-testid="create">
            <BusyLabel busy={creating}>{t("create")}</BusyLabel>
          </button>
        )}
      </div>
      <div className="ts-body">
        <section className="ts-section ts-columns">
          <div className="ts-head"><span /><span>{t("column")}</span><span>{t("datatype")}</span><span>{t("defaultValue")}</span><span>{t("constraint")}</span><span /></div>
          {columns.map((c, i) => (
            <div className="ts-row" key={c.id} data-testid="column-row">
              <span className="ts-drag" title="⠿" draggable onDragStart={(e) => e.dataTransfer.setData("text/plain", String(i))}
                onDragOver={(e) => e.preventDefault()}
                onDrop={(e) => {
                  const from = Number(e.dataTransfer.getData("text/plain"));
                  setColumns((cols) => { const list = [...cols]; const [moved] = list.splice(from, 1); list.splice(i, 0, moved!); return list; });
                }}>⠿</span>
              <input value={c.name} onChange={(e) => setColumn(i, { name: e.target.value })} aria-label={t("column")} />
              <input value={c.datatype} list="ts-data-types" onChange={(e) => setColumn(i, { datatype: e.target.value })} aria-label={t("datatype")} />
              <input value={c.defaultValue ?? ""} onChange={(e) => setColumn(i, { defaultValue: e.target.value === "" ? null : e.target.value })} aria-label={t("defaultValue")} />
              <span className="ts-flags">
                <Flag label={t("primaryKey")} on={c.primaryKey} onChange={(on) => setColumn(i, { primaryKey: on })} />
                <Flag label={t("notNull")} on={c.notNull} onChange={(on) => setColumn(i, { notNull: on })} />
                <Flag label={t("unique")} on={c.unique} onChange={(on) => setColumn(i, { unique: on })} />
                {c.foreignKeys.map((fk, j) => {
                  const key = `${c.id}-${j}`;
                  return (
                    <span key={key} className="ts-flags">
                      <button type="button" className="ts-chip" onClick={() => setOpenFk(openFk === key ? null : key)}>
                        {openFk === key ? "..." : foreignKeyLabel(fk, client.features.multipleSchemas)}
                      </button>
                      {openFk === key && (
                        <ForeignKeyPopover fk={fk} client={client} tables={tables} schemas={schemas}
                          onChange={(patch) => setFk(i, j, patch)} onClose={() => setOpenFk(null)}
                          onDelete={() => { setColumn(i, { foreignKeys: c.foreignKeys.filter((_, k) => k !== j) }); setOpenFk(null); }} />
                      )}
                    </span>
                  );
                })}
                <button type="button" className="ts-flag" title={t("addForeignKey")} onClick={() => {
                  setColumn(i, { foreignKeys: [...c.foreignKeys, newForeignKey()] });
                  setOpenFk(`${c.id}-${c.foreignKeys.length}`);
                }}>FK+</button>
              </span>
              <button type="button" className="icon-button" title={t("delete")} onClick={() => setColumns((cols) => cols.filter((_, k) => k !== i))}>✕</button>
            </div>
          ))}
          <datalist id="ts-data-types">{dataTypes.map((d) => <option key={d} value={d} />)}</datalist>
          <button type="button" className="button ts-add" data-testid="add-column" onClick={() => setColumns((cols) => [...cols, newColumn(nextId.current++)])}>+ {t("column")}</button>
        </section>

        <section className="ts-section ts-indexes">
          <div className="ts-head"><span /><span>{t("index")}</span><span>{t("option")}</span><span>{t("column")}</span><span /></div>
          {indexs.map((index, i) => (
            <div className="ts-row" key={i} data-testid="index-row">
              <span />
              <input value={index.name ?? ""} onChange={(e) => setIndex(i, { ...index, name: e.target.value === "" ? null : e.target.value })} aria-label={t("index")} />
              <IndexOptionChip index={index} readonly={false} onChange={(x) => setIndex(i, x)} />
              <span className="ts-flags">
                {index.columns.map((col, j) => (
                  <IndexColumnChip key={j} name={col.name} suggestions={columnSuggestions(columns)} readonly={false}
                    startOpen={openIndexColumn === `${i}-${j}`}
                    onChange={(name) => setIndex(i, { ...index, columns: index.columns.map((x, k) => (k === j ? { name } : x)) })}
                    onRemove={() => setIndexs((list) => list.map((x, k) => (k === i ? { ...x, columns: x.columns.filter((_, m) => m !== j) } : x)))} />
                ))}
                <button type="button" className="ts-flag" title={t("addIndexColumn")} data-testid="add-index-column" onClick={() => {
                  setOpenIndexColumn(`${i}-${index.columns.length}`);
                  setIndex(i, { ...index, columns: [...index.columns, { name: "" }] });
                }}>+</button>
              </span>
              <button type="button" className="icon-button" title={t("delete")} onClick={() => setIndexs((list) => list.filter((_, k) => k !== i))}>✕</button>
            </div>
          ))}
          <button type="button" className="button ts-add" data-testid="add-index" onClick={() => setIndexs((list) => [...list, newIndex()])}>+ {t("index")}</button>
        </section>

        <section className="ts-section ts-checks">
          <div className="ts-head"><span /><span>{t("check")}</span><span>{t("expression")}</span><span /></div>
          {checks.map((check, i) => (
            <div className="ts-row" key={i} data-testid="check-row">
              <span />
              <input placeholder={t("automatic")} value={check.name ?? ""} aria-label={t("check")}
                onChange={(e) => setChecks((list) => list.map((x, k) => (k === i ? { ...x, name: e.target.value === "" ? null : e.target.value } : x)))} />
              <input value={check.expression} aria-label={t("expression")}
                onChange={(e) => setChecks((list) => list.map((x, k) => (k === i ? { ...x, expression: e.target.value } : x)))} />
              <button type="button" className="icon-button" title={t("delete")} onClick={() => setChecks((list) => list.filter((_, k) => k !== i))}>✕</button>
            </div>
          ))}
          <button type="button" className="button ts-add" data-testid="add-check" onClick={() => setChecks((list) => [...list, newCheck()])}>+ {t("check")}</button>
        </section>
      </div>
    </div>
  );
}

function ForeignKeyPopover({ fk, client, tables, schemas, onChange, onClose, onDelete }: {
  fk: ForeignKeyDefinition; client: DatabaseClient; tables: TablesMap; schemas: readonly string[];
  onChange: (patch: Partial<ForeignKeyDefinition>) => void; onClose: () => void; onDelete: () => void;
}): ReactNode {
  const box = useRef<HTMLDivElement>(null);
  const closing = useRef(onClose);
  closing.current = onClose;
  useDismiss(useMemo(() => parentOf(box), []), true, useCallback(() => closing.current(), []));
  const multiple = client.features.multipleSchemas;
  const schemaKey = multiple ? fk.schema : Object.keys(tables)[0] ?? "";
  useEffect(() => { if (fk.schema === "" && schemas.length > 0) onChange({ schema: schemas[0] }); }, [fk.schema, schemas]);
  const tableNames = (tables[schemaKey] ?? []).map((x) => x.name);
  const exists = fk.table !== "" && tableNames.includes(fk.table);
  const [columns, setColumns] = useState<string[] | null>([]);
  useEffect(() => {
    if (!exists) { setColumns([]); return; }
    let live = true;
    setColumns(null);
    client.tableColumnsInfo(fk.schema, fk.table).then((cols) => { if (live) setColumns(cols.map((x) => x.name)); }, () => { if (live) setColumns([]); });
    return () => { live = false; };
  }, [client, fk.schema, fk.table, exists]);
  return (
    <div className="ts-pop" data-popover ref={box} data-testid="foreign-key-popover">
      <div className="ts-pop-title">{t("foreignKey")}
        <span><button type="button" className="icon-button" title={t("delete")} onClick={onDelete}>✕</button>
          <button type="button" className="icon-button" onClick={onClose}>×</button></span>
      </div>
      <label>{t("constraintName")}
        <input placeholder={t("automatic")} value={fk.name ?? ""} onChange={(e) => onChange({ name: e.target.value === "" ? null : e.target.value })} />
      </label>
      {multiple && (
        <label>{t("referencedSchema")}
          <select value={fk.schema} data-testid="fk-schema" onChange={(e) => onChange({ schema: e.target.value, table: "", column: "" })}>
            {schemas.map((s) => <option key={s} value={s}>{s}</option>)}
          </select>
        </label>
      )}
      <label>{t("referencedTable")}
        <input list="ts-fk-tables" value={fk.table} data-testid="fk-table" onChange={(e) => onChange({ table: e.target.value, column: "" })} />
        <datalist id="ts-fk-tables">{tableNames.map((n) => <option key={n} value={n} />)}</datalist>
      </label>
      <label>{t("referencedColumn")}
        <input list="ts-fk-columns" value={fk.column} data-testid="fk-column" placeholder={columns === null ? t("loading") : ""}
          onChange={(e) => onChange({ column: e.target.value })} />
        <datalist id="ts-fk-columns">{(columns ?? []).map((n) => <option key={n} value={n} />)}</datalist>
      </label>
      <label>{t("onUpdate")}
        <select value={fk.onUpdate} onChange={(e) => onChange({ onUpdate: e.target.value as ForeignKeyAction })}>
          {ACTIONS.map((a) => <option key={a} value={a}>{a}</option>)}
        </select>
      </label>
      <label>{t("onDelete")}
        <select value={fk.onDelete} data-testid="fk-on-delete" onChange={(e) => onChange({ onDelete: e.target.value as ForeignKeyAction })}>
          {ACTIONS.map((a) => <option key={a} value={a}>{a}</option>)}
        </select>
      </label>
    </div>
  );
}
