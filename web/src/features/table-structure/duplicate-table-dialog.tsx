// The duplicate-table dialog the schema tree opens: a new name (the table's
// name followed by "_copy"), with or without the data, a preview of the one
// statement, and Duplicate, which runs it. A failure keeps the dialog open.
import { useEffect, useState, type ReactNode } from "react";
import { t } from "../../shared/i18n/translation";
import { errorText } from "../../shared/ipc";
import { createStore, useStore } from "../../shared/store";
import { showMessageBox } from "../../shared/ui/message-box-state";
import type { DatabaseClient } from "../dialect/client";
import type { TableEntry } from "../kinds/rows/values";
import { Preview } from "./parts";
import "./table-structure.css";

interface DuplicateRequest { client: DatabaseClient; entry: TableEntry; done: () => Promise<unknown> }

const request = createStore<DuplicateRequest | null>(null);

/** Opens the dialog for `entry`; `done` runs after a successful duplicate (the table map's reload). */
export function showDuplicateTableDialog(client: DatabaseClient, entry: TableEntry, done: () => Promise<unknown>): void {
  request.set({ client, entry, done });
}

export function DuplicateTableDialogHost(): ReactNode {
  const open = useStore(request);
  const [name, setName] = useState("");
  const [withData, setWithData] = useState(true);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    setName(open ? `${open.entry.table}_copy` : "");
    setWithData(true);
    setBusy(false);
  }, [open]);
  if (!open) return null;
  const sql = open.client.duplicateTableSql(open.entry, name, withData);
  const close = () => { if (!busy) request.set(null); };
  const submit = async () => {
    setBusy(true);
    try {
      await open.client.execute(sql);
    } catch (error) {
      setBusy(false);
      showMessageBox(t("error"), errorText(error), "error");
      return;
    }
    request.set(null);
    await open.done().catch(() => undefined);
  };
  return (
    <div className="ws-dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <form className="ws-dialog ts-duplicate" role="dialog" aria-label={t("duplicate")} data-testid="duplicate-table-dialog"
        onSubmit={(e) => { e.preventDefault(); void submit(); }} onKeyDown={(e) => e.key === "Escape" && close()}>
        <div className="ws-dialog-title">{t("duplicate")} {open.entry.table}</div>
        <label className="ts-field">
          <span>{t("name")}</span>
          <input className="form-input" autoFocus value={name} placeholder={t("tableName")} spellCheck={false}
            data-testid="duplicate-name" onChange={(e) => setName(e.target.value)} />
        </label>
        <label className="ts-field">
          <span>{t("tableData")}</span>
          <select className="form-input" value={withData ? "include" : "none"} data-testid="duplicate-data"
            onChange={(e) => setWithData(e.target.value === "include")}>
            <option value="include">{t("include")}</option>
            <option value="none">{t("notIncluded")}</option>
          </select>
        </label>
        <div className="ws-dialog-buttons ts-duplicate-buttons">
          <span className="ts-duplicate-preview"><Preview sql={sql} format /></span>
          <button type="submit" className="button primary" disabled={busy} data-testid="duplicate-run">
            {busy ? <span className="spinner" /> : null}{t("duplicate")}
          </button>
        </div>
      </form>
    </div>
  );
}
