// Export of a result to a file: CSV with header, JSON or INSERT SQL. The text
// is produced in pieces of rows and written piece by piece, so even a result
// of every page never exists as one text in the page.
import { dialog, fs, opener } from "../../shell";
import { proposedFileName } from "../../shared/ui/files";
import { CopyFormat, copyChunks } from "./copy-formats";
import type { GridDialect } from "./dialect";
import type { GridData, TableEntry } from "./grid-data";

export type ExportFormat = "CSV" | "JSON" | "SQL";
export const EXPORT_FORMATS: readonly ExportFormat[] = ["CSV", "JSON", "SQL"];

const AS_COPY: Record<ExportFormat, CopyFormat> = { CSV: CopyFormat.CsvWithHeader, JSON: CopyFormat.Json, SQL: CopyFormat.InsertSQL };
export const EXTENSION: Record<ExportFormat, string> = { CSV: "csv", JSON: "json", SQL: "sql" };

/** Below this much text a piece waits for the next one, so a write carries a useful amount. */
const WRITE_BYTES = 4 * 1024 * 1024;

export function exportFileName(entry: TableEntry | undefined): string {
  return entry && (entry.schema || entry.table) ? `${entry.schema}.${entry.table}` : "unknow.unknow";
}

export interface FileSink {
  write(path: string, text: string): Promise<unknown>;
  append(path: string, text: string): Promise<unknown>;
  rename(path: string, newPath: string): Promise<unknown>;
  remove(path: string): Promise<unknown>;
}

export const shellFiles: FileSink = { write: fs.writeTextFile, append: fs.appendTextFile, rename: fs.rename, remove: fs.remove };

/** Where the pieces go until the export is whole: beside the target, hidden, a name of its own. */
export function partialPath(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1;
  const suffix = Math.random().toString(36).slice(2, 10);
  return `${path.slice(0, cut)}.${path.slice(cut)}.${suffix}.part`;
}

/**
 * Writes the result's text to `path` in pieces. The pieces go to a file beside
 * it that replaces `path` only once whole: a failure or a cancel halfway (a
 * full disk) leaves the old file as it was and removes the partial one.
 */
export async function writeExport(
  path: string,
  format: ExportFormat,
  data: GridData,
  dialect: GridDialect,
  entry: TableEntry,
  sink: FileSink = shellFiles,
  stillWanted: () => boolean = () => true,
): Promise<boolean> {
  const partial = partialPath(path);
  let pending = "";
  let first = true;
  const flush = async () => {
    const text = pending;
    pending = "";
    if (first) await sink.write(partial, text);
    else await sink.append(partial, text);
    first = false;
  };
  const dropPartial = () => (first ? Promise.resolve() : sink.remove(partial).catch(() => undefined));
  try {
    for (const piece of copyChunks(AS_COPY[format], data, dialect, entry)) {
      if (!stillWanted()) {
        await dropPartial();
        return false;
      }
      pending += piece;
      if (pending.length >= WRITE_BYTES) await flush();
    }
    await flush();
    await sink.rename(partial, path);
    return true;
  } catch (error) {
    await dropPartial();
    throw error;
  }
}

export class WriteFailed extends Error {}

/**
 * The footer's export: get the data, ask where to write, write it, show it in
 * its folder. Answers false when cancelled or overtaken (`stillWanted`).
 */
export async function runExport(options: {
  format: ExportFormat;
  data: () => Promise<GridData> | GridData;
  dialect: GridDialect;
  entry: TableEntry | undefined;
  stillWanted: () => boolean;
  sink?: FileSink;
  /** The save dialog's suggested name; the entry's name by default. */
  defaultPath?: string;
}): Promise<boolean> {
  const data = await options.data();
  if (!options.stillWanted()) return false;
  const path = await dialog.save({
    defaultPath: proposedFileName(options.defaultPath ?? exportFileName(options.entry), EXTENSION[options.format]),
    filters: [{ name: options.format, extensions: [EXTENSION[options.format]] }],
  });
  if (path === null || !options.stillWanted()) return false;
  try {
    const done = await writeExport(path, options.format, data, options.dialect, options.entry ?? { schema: "", table: "" }, options.sink, options.stillWanted);
    if (!done) return false;
  } catch (error) {
    throw new WriteFailed(error instanceof Error ? error.message : String(error));
  }
  void opener.revealItemInDir(path).catch(() => undefined);
  return true;
}
