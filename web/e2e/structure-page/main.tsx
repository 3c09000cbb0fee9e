// Test page of the structure editor and the routine managers (not part of the
// application, until the workspace hosts them): connects the window's
// connection and shows one view, chosen by the address's fragment:
//   #view=create&schema=S   #view=edit&schema=S&table=T
//   #view=schema|functions|triggers|extensions&schema=S        (&readonly=1 for a read-only session)
// It keeps its state in window.__structureTest for the browser tests.
import "../../src/shared/boot/text";
import "../../src/shared/boot/startup";
import "../../src/styles/db.css";
import { useState, type ReactNode } from "react";
import { databaseClient } from "../../src/features/dialect";
import { defaultSchemaOf, schemaOptions } from "../../src/features/dialect/schemas";
import { loadWordLists, storedWords } from "../../src/features/dialect/words";
import type { TablesMap } from "../../src/features/catalog";
import { TableCreateView } from "../../src/features/table-structure/table-create-view";
import { TableEditView } from "../../src/features/table-structure/table-edit-view";
import { SchemaManagerView } from "../../src/features/schema-manager/schema-manager-view";
import { ExtensionManagerView, FunctionManagerView, TriggerManagerView } from "../../src/features/routine-managers/managers";
import { errorText } from "../../src/shared/ipc";
import { startupConnection } from "../../src/shared/page-values";
import { render } from "../../src/shared/startup";

interface StructureTest { state: "running" | "shown" | "failed"; error?: string; created?: { schema: string; table: string }; saved: number }
const test: StructureTest = { state: "running", saved: 0 };
(window as unknown as { __structureTest: StructureTest }).__structureTest = test;

const params = new URLSearchParams(location.hash.slice(1));
const view = params.get("view") ?? "create";
const readonly = params.get("readonly") === "1";

function Page({ initialTables, dataTypes, defaultSchema }: { initialTables: TablesMap; dataTypes: string[]; defaultSchema: string }): ReactNode {
  const [tables, setTables] = useState(initialTables);
  const [created, setCreated] = useState<{ schema: string; table: string } | null>(null);
  const schemas = schemaOptions(tables, defaultSchema).map((s) => s.value);
  const schema = params.get("schema") ?? defaultSchema;
  const reloadTables = async () => setTables(await databaseClient.tables());
  let body: ReactNode;
  if (created) body = <div className="status-center" data-testid="created">{`${created.schema}.${created.table}`}</div>;
  else if (view === "create") {
    body = <TableCreateView client={databaseClient} readonly={readonly} tables={tables} schemas={schemas} defaultSchema={schema}
      dataTypes={dataTypes} reloadTables={reloadTables} onCreated={(e) => { test.created = e; setCreated(e); }} />;
  } else if (view === "edit") {
    body = <TableEditView client={databaseClient} readonly={readonly} entry={{ schema, table: params.get("table") ?? "" }}
      dataTypes={dataTypes} onSaved={() => { test.saved += 1; }} />;
  } else if (view === "functions") body = <FunctionManagerView client={databaseClient} schemas={schemas} defaultSchema={schema} />;
  else if (view === "schema") body = <SchemaManagerView client={databaseClient} schemas={schemas} defaultSchema={schema} />;
  else if (view === "triggers") body = <TriggerManagerView client={databaseClient} schemas={schemas} defaultSchema={schema} />;
  else body = <ExtensionManagerView client={databaseClient} schemas={schemas} readonly={readonly} />;
  return <main className="page-body" style={{ flexDirection: "column", height: "100%", display: "flex" }} data-testid="structure-page">{body}</main>;
}

async function run(): Promise<void> {
  const connection = startupConnection();
  await databaseClient.connect(connection.config);
  const [tables, dataTypes] = await Promise.all([
    databaseClient.tables(),
    loadWordLists(storedWords[databaseClient.type].types).catch(() => [] as string[]),
  ]);
  render(<Page initialTables={tables} dataTypes={[...dataTypes]} defaultSchema={defaultSchemaOf(connection.config)} />);
  test.state = "shown";
}

run().catch((error) => {
  test.state = "failed";
  test.error = errorText(error);
  document.body.textContent = test.error;
});
