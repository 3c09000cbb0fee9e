// The command line the back end would run, asked again on every change of the
// configuration. The last answer stays until the next one arrives, so editing
// never blanks it; an answer that a newer request has overtaken is dropped.
import { useEffect, useRef, useState } from "react";
import { errorText } from "../../shared/ipc";
import { BackupCommands } from "./commands";
import type { BackupConfig } from "./config";

export interface CommandPreview { text: string | null; error: string | null }

export function useCommandPreview(config: BackupConfig): CommandPreview {
  const [preview, setPreview] = useState<CommandPreview>({ text: null, error: null });
  const serial = useRef(0);
  const key = JSON.stringify(config);
  useEffect(() => {
    const mine = ++serial.current;
    BackupCommands.backupCommand(config).then(
      (text) => { if (mine === serial.current) setPreview({ text, error: null }); },
      (error) => { if (mine === serial.current) setPreview((p) => ({ text: p.text, error: errorText(error) })); },
    );
    // The configuration is compared by its JSON text: a new object with the same content asks nothing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return preview;
}
