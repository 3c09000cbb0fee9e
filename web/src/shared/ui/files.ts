// File helpers over the shell's dialogs and file access. Read failures show
// "Read file failed" and yield null; write failures show "Write file failed" and yield false.
import { dialog, fs, opener, type OpenDialogOptions, type SaveDialogOptions } from "../../shell";
import { errorText } from "../ipc";
import { t } from "../i18n/translation";
import { showMessageBox } from "./message-box";

export type FileContent = string | Uint8Array;

function readFailed(error: unknown, name?: string): null {
  showMessageBox(t("raedFileFailed"), name ? `${name}\n${errorText(error)}` : errorText(error), "error");
  return null;
}

function writeFailed(error: unknown): false {
  showMessageBox(t("writeFileFailed"), errorText(error), "error");
  return false;
}

export async function openFileWithDialog(kind: "text", options?: OpenDialogOptions): Promise<string | null>;
export async function openFileWithDialog(kind: "binary", options?: OpenDialogOptions): Promise<Uint8Array | null>;
export async function openFileWithDialog(kind: "text" | "binary", options: OpenDialogOptions = {}): Promise<FileContent | null> {
  let path: string | string[] | null;
  try {
    path = await dialog.open({ ...options, multiple: false, directory: false });
  } catch (error) {
    return readFailed(error);
  }
  if (path === null || Array.isArray(path)) return null;
  try {
    return kind === "text" ? await fs.readTextFile(path) : await fs.readFile(path);
  } catch (error) {
    return readFailed(error);
  }
}

async function writeContent(path: string, content: FileContent): Promise<void> {
  if (typeof content === "string") await fs.writeTextFile(path, content);
  else await fs.writeFile(path, content);
}

/**
 * The name a save dialog proposes, ending in the extension its filter is for:
 * without it, a dotted name ("public.customers") is taken as a name with the
 * extension "customers". A name that already ends in it is kept.
 */
export function proposedFileName(name: string, extension: string): string {
  return name.toLowerCase().endsWith(`.${extension.toLowerCase()}`) ? name : `${name}.${extension}`;
}

/** Asks for a destination and writes there; true when it wrote. */
export async function saveFileWithDialog(
  options: SaveDialogOptions,
  content: FileContent | (() => FileContent | Promise<FileContent>),
): Promise<boolean> {
  try {
    const path = await dialog.save(options);
    if (path === null) return false;
    await writeContent(path, typeof content === "function" ? await content() : content);
    return true;
  } catch (error) {
    return writeFailed(error);
  }
}

export async function writeFileAndReveal(path: string, content: FileContent): Promise<boolean> {
  try {
    await writeContent(path, content);
  } catch (error) {
    return writeFailed(error);
  }
  void opener.revealItemInDir(path).catch(() => undefined);
  return true;
}

export async function readDroppedFile(file: File): Promise<string | null> {
  try {
    return await file.text();
  } catch (error) {
    return readFailed(error, file.name);
  }
}
