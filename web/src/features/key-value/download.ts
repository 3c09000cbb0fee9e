// Downloading a key's value (key detail and console): a value at hand is
// written by the page; an S3 object too large to preview is streamed to the
// chosen file by the back end, which then shows it in the file manager.
import { dialog, opener } from "../../shell";
import { saveFileWithDialog } from "../../shared/ui/files";
import { showFailure } from "../../shared/ui/failure";
import { DatabaseCommands } from "../database-session/commands";
import { valueContent, type KeyRef, type KvInput } from "./values";

export async function downloadKey(ref: KeyRef, input: KvInput | undefined): Promise<void> {
  const value = input?.value;
  if (value) {
    await saveFileWithDialog({ defaultPath: ref.key.value }, valueContent(value));
    return;
  }
  try {
    const path = await dialog.save({ defaultPath: ref.key.value });
    if (path === null) return;
    await DatabaseCommands.kv.downloadContent(ref.namespace.id, ref.key, path);
    void opener.revealItemInDir(path).catch(() => undefined);
  } catch (error) {
    showFailure("exportFailed", error);
  }
}

/** A console card's text as a file ("Untitled.txt" unless named). */
export async function downloadText(text: string): Promise<void> {
  await saveFileWithDialog({ defaultPath: "Untitled.txt" }, text);
}
