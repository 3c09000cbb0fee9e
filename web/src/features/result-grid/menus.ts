// The grid's native context menus: the column header menu and the cell menu.
import type { ContextMenuItem } from "../../shared/ui/context-menu";
import { CopyFormat } from "./copy-formats";

export type SortDirection = "ASC" | "DESC";
export interface GridSort { name: string; type: SortDirection }

export interface HeaderMenuActions {
  copyName(): void;
  copyDataType(): void;
  openTransforms(): void;
  fitContent(): void;
  fitMinimum(): void;
  setSort?(sort: GridSort | null): void;
}

export function headerMenu(
  t: (key: "copyColumnName" | "copyDataType" | "columnTransform" | "resizeColumnToFixContent" | "resizeColumnToMinimum" | "sortNone" | "sortAscending" | "sortDescending") => string,
  column: { name: string; datatype: string },
  sort: GridSort | null | undefined,
  actions: HeaderMenuActions,
): ContextMenuItem[] {
  const items: ContextMenuItem[] = [
    { label: t("copyColumnName"), onClick: actions.copyName },
    { label: t("copyDataType"), onClick: actions.copyDataType, disabled: column.datatype === "" },
    { label: t("columnTransform"), onClick: actions.openTransforms, separator: true },
    { label: t("resizeColumnToFixContent"), onClick: actions.fitContent, separator: true },
    { label: t("resizeColumnToMinimum"), onClick: actions.fitMinimum },
  ];
  const setSort = actions.setSort;
  if (setSort) {
    const here = sort && sort.name === column.name ? sort.type : null;
    items.push(
      { label: t("sortNone"), onClick: () => setSort(null), separator: true, disabled: !sort },
      { label: t("sortAscending"), onClick: () => setSort({ name: column.name, type: "ASC" }), disabled: here === "ASC" },
      { label: t("sortDescending"), onClick: () => setSort({ name: column.name, type: "DESC" }), disabled: here === "DESC" },
    );
  }
  return items;
}

export type FilterType = "Equal" | "NotEqual" | "Greater" | "GreaterEqual" | "Less" | "LessEqual" | "IsNull" | "IsNotNull";

export interface CellMenuActions {
  copyCell(): void;
  copyRows(format: CopyFormat): void;
  copyColumnValues(): void;
  /** Present when the grid can filter; `clipboardText` is the clipboard's text when it holds some. */
  filter?: { apply(type: FilterType, fromClipboard?: string): void; clipboardText: string | null };
  /** The editing items, each shown only with its callback. */
  updateCellAs?(value: "null" | "default" | "empty"): void;
  editRow?(): void;
  duplicateRow?(): void;
  deleteRows?(): void;
  /** Editing items are disabled on a read-only connection. */
  readonly: boolean;
  selectedCount: number;
}

type CellKeys = "copyCell" | "copyRowsAs" | "copyColumnValues" | "filter" | "fromCipboard" | "updateCellAs" | "editRow" | "duplicateRow" | "deleteRow" | "deleteRows"
  | "valueText" | "defaultValue" | "empty";

export function cellMenu(t: (key: CellKeys) => string, a: CellMenuActions): ContextMenuItem[] {
  const items: ContextMenuItem[] = [
    { label: t("copyCell"), onClick: a.copyCell },
    {
      label: t("copyRowsAs"),
      subitems: [
        { label: t("valueText"), onClick: () => a.copyRows(CopyFormat.Text) },
        { label: "CSV", onClick: () => a.copyRows(CopyFormat.Csv), separator: true },
        { label: "CSV with Header", onClick: () => a.copyRows(CopyFormat.CsvWithHeader) },
        { label: "JSON", onClick: () => a.copyRows(CopyFormat.Json), separator: true },
        { label: "INSERT SQL", onClick: () => a.copyRows(CopyFormat.InsertSQL), separator: true },
      ],
    },
    { label: t("copyColumnValues"), onClick: a.copyColumnValues },
  ];
  const f = a.filter;
  if (f) {
    const ops: [string, FilterType][] = [["=", "Equal"], ["!=", "NotEqual"], [">", "Greater"], [">=", "GreaterEqual"], ["<", "Less"], ["<=", "LessEqual"]];
    items.push({
      label: t("filter"),
      separator: true,
      subitems: [
        { label: t("fromCipboard"), hidden: !f.clipboardText, onClick: () => f.apply("Equal", f.clipboardText ?? "") },
        { label: "IS NULL", separator: true, onClick: () => f.apply("IsNull") },
        { label: "IS NOT NULL", onClick: () => f.apply("IsNotNull") },
        ...ops.map(([label, type], i) => ({ label, separator: i === 0, onClick: () => f.apply(type) })),
      ],
    });
  }
  if (a.updateCellAs) {
    const set = a.updateCellAs;
    items.push({
      label: t("updateCellAs"),
      separator: true,
      disabled: a.readonly,
      subitems: [
        { label: "Null", onClick: () => set("null"), disabled: a.readonly },
        { label: t("defaultValue"), onClick: () => set("default"), disabled: a.readonly },
        { label: t("empty"), onClick: () => set("empty"), separator: true, disabled: a.readonly },
      ],
    });
  }
  if (a.editRow) items.push({ label: t("editRow"), onClick: a.editRow, separator: true, disabled: a.readonly });
  if (a.duplicateRow) items.push({ label: t("duplicateRow"), onClick: a.duplicateRow, disabled: a.readonly });
  if (a.deleteRows) items.push({ label: t(a.selectedCount > 1 ? "deleteRows" : "deleteRow"), onClick: a.deleteRows, disabled: a.readonly });
  return items;
}
