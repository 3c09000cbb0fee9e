// One run at a time: start the tool, follow its events into the log and the
// progress text, cancel it. The subscription of a run lives until the next
// run starts (or the page goes), so late events (an exit code after the end
// of the output) still reach the log.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { errorText } from "../../shared/ipc";
import { BackupCommands, type BackupEvent } from "./commands";
import type { BackupConfig } from "./config";
import { formatBytes, logLine, readyLog, type LogKind, type LogLine } from "./log";

export interface BackupRun {
  log: LogLine[];
  /** The task id while the tool runs. */
  taskId: number | null;
  /** True while start_backup has not answered. */
  starting: boolean;
  progress: string;
  start(config: BackupConfig, path: string, commandLine: string): Promise<void>;
  cancel(): void;
}

/** A tool's error line as read keeps its line break; the log shows one line per entry. */
const withoutLineBreak = (line: string) => line.replace(/\r?\n$/, "");

export function useBackupRun(): BackupRun {
  const { t } = useTranslation();
  const [log, setLog] = useState<LogLine[]>(() => readyLog(t("readyToBackup")));
  const [taskId, setTaskId] = useState<number | null>(null);
  const [starting, setStarting] = useState(false);
  const [progress, setProgress] = useState("");
  const unlisten = useRef<(() => void) | null>(null);
  const current = useRef<number | null>(null);
  useEffect(() => () => unlisten.current?.(), []);

  const append = (kind: LogKind, text: string) => setLog((lines) => [...lines, logLine(kind, text)]);
  const end = () => {
    current.current = null;
    setTaskId(null);
  };

  const onEvent = (path: string) => (event: BackupEvent) => {
    switch (event.type) {
      case "stdout": setProgress(formatBytes(Number(event.value))); break;
      case "stdoutcompleted": append("success", `Backup completed: ${path}`); end(); break;
      case "stderr": append("error", `Stderr: ${withoutLineBreak(String(event.value))}`); break;
      case "exit": append(event.value === 0 ? "success" : "error", `Exit code: ${event.value}`); end(); break;
      case "exitwithkill": append("error", "Exit with kill"); end(); break;
      case "ioerror": append("error", `IO Error: ${event.value}`); end(); break;
    }
  };

  return {
    log,
    taskId,
    starting,
    progress,
    async start(config, path, commandLine) {
      setStarting(true);
      setProgress("");
      unlisten.current?.();
      unlisten.current = null;
      setLog([logLine("info", `Running: ${commandLine}`)]);
      try {
        const id = await BackupCommands.startBackup(config, path);
        unlisten.current = BackupCommands.listen(id, onEvent(path));
        current.current = id;
        setTaskId(id);
      } catch (error) {
        append("error", errorText(error));
      } finally {
        setStarting(false);
      }
    },
    cancel() {
      const id = current.current;
      if (id === null) return;
      BackupCommands.cancelBackup(id).catch((error) => append("error", errorText(error)));
    },
  };
}
