// What the table and schema menus do: every statement comes from the dialect
// client, every failure is shown in an "Error" box and changes nothing else.
import type { ConnectionItem } from "../../shared/connection-record";
import { t, tf, type TemplateKey, type TextKey } from "../../shared/i18n/translation";
import { showFailure } from "../../shared/ui/failure";
import { showMessageBox } from "../../shared/ui/message-box";
import { databaseClient, type DeleteTableType, type TableEntry, type TableType } from "../dialect";
import { TabKind, tabStore } from "../workspace-state/tab-store";
import { TableEventType, tableEventBus } from "../table-view/table-event-bus";
import { showRenameDialog } from "./rename-dialog";
import { reloadTableMap, renameInCachedMap } from "./table-map";

export function isReadonly(connection: ConnectionItem): boolean {
  const options = connection.config.options;
  return options !== null && typeof options === "object" && (options as Record<string, unknown>).readonly === true;
}

export function openPreview(entry: TableEntry, tableType: TableType): void {
  tabStore.switchTabTo({ type: TabKind.Preview, entry, tableType });
}

export function renameTable(entry: TableEntry): void {
  showRenameDialog(entry.table, (name) => databaseClient.renameTable(entry, name), (name) => {
    renameInCachedMap(entry.schema, entry.table, name);
    void reloadTableMap();
    const renamed = { schema: entry.schema, table: name };
    tabStore.replaceTab([
      { from: { type: TabKind.Preview, entry, tableType: "table" }, to: { type: TabKind.Preview, entry: renamed, tableType: "table" } },
      { from: { type: TabKind.Edit, entry }, to: { type: TabKind.Edit, entry: renamed } },
    ]);
  });
}

export async function moveTable(entry: TableEntry, to: string): Promise<void> {
  try {
    await databaseClient.moveTable(entry.table, entry.schema, to);
  } catch (error) {
    showFailure("error", error);
    return;
  }
  await reloadTableMap();
}

/** The texts of each kind's confirmation, and its entry in the table menu. */
export const DELETE_TABLE_TEXTS = {
  Drop: { title: "dropTable", message: "dropTableMessage", button: "dropKind", cascade: "dropCascade" },
  Truncate: { title: "truncateTable", message: "truncateTableMessage", button: "truncateKind", cascade: "truncateCascade" },
  // A delete never cascades: the statement has no such clause.
  Delete: { title: "deleteTable", message: "deleteTableMessage", button: "deleteKind", cascade: "deleteKind" },
} as const satisfies Record<DeleteTableType, { title: TextKey; message: TemplateKey; button: TextKey; cascade: TextKey }>;

/** The confirmation box of a drop, truncate or delete, then the statement. */
export function confirmDeleteTable(entry: TableEntry, kind: DeleteTableType): void {
  const cascadable = (kind === "Drop" && databaseClient.allowCascadeDropTable()) || (kind === "Truncate" && databaseClient.allowCascadeTruncateTable());
  const run = (cascade: boolean) => async () => {
    try {
      await databaseClient.deleteTable(entry, kind, cascade);
    } catch (error) {
      showFailure("error", error);
      return;
    }
    if (kind === "Drop") {
      tabStore.closeTab([{ type: TabKind.Preview, entry, tableType: "table" }, { type: TabKind.Edit, entry }]);
      await reloadTableMap();
    } else {
      tableEventBus.send(entry, { type: TableEventType.Refresh });
    }
  };
  const texts = DELETE_TABLE_TEXTS[kind];
  showMessageBox(t(texts.title), tf(texts.message, entry.table), "warning", [
    ...(cascadable ? [{ label: t(texts.cascade), onClick: () => void run(true)() }] : []),
    { label: t(texts.button), primary: true, onClick: () => void run(false)() },
  ]);
}

export function confirmDropSchema(schema: string, then: () => void): void {
  const run = (cascade: boolean) => async () => {
    try {
      await databaseClient.dropSchema(schema, cascade);
    } catch (error) {
      showFailure("error", error);
      return;
    }
    await reloadTableMap();
    then();
  };
  showMessageBox(t("dropSchema"), tf("dropSchemaMessage", schema), "delete", [
    ...(databaseClient.allowCascadeDropSchema() ? [{ label: t("dropCascade"), onClick: () => void run(true)() }] : []),
    { label: t("dropKind"), primary: true, onClick: () => void run(false)() },
  ]);
}
