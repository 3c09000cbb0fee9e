// The command line the back end would run, asked again on every change of the
// configuration. The last answer stays until the next one arrives, so editing
// never blanks it; an answer that a newer request has overtaken is dropped.
import { useEffect, useRef, useState } from "react";
import { errorText } from "../../shared/ipc";
import { BackupCommands } from "./commands";
import type { ConnectionConfig } from "../../shared/connection-record";
import type { BackupConfig } from "./config";

export interface CommandPreview { text: string | null; error: string | null }

export function useCommandPreview(connection: ConnectionConfig, config: BackupConfig): CommandPreview {
  const [preview, setPreview] = useState<CommandPreview>({ text: null, error: null });
  const serial = useRef(0);
  const key = JSON.stringify(config);
  useEffect(() => {
    const mine = ++serial.current;
    BackupCommands.backupCommand(connection, config).then(
      (text) => { if (mine === serial.current) setPreview({ text, error: null }); },
      (error) => { if (mine === serial.current) setPreview((p) => ({ text: p.text, error: errorText(error) })); },
    );
    // The options are compared by their JSON text: a new object with the same content asks nothing; the
    // connection is the window's own and does not change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return preview;
}
