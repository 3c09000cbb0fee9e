// A backup run: its command line, then the dump tool's output as events until it exits.
import { invoke, listen } from "../../shared/ipc";
import { events } from "../../shared/settings/events";
import type { BackupConfig } from "./config";

export type BackupEvent =
  | { type: "stdout"; value: number }
  | { type: "stdoutcompleted" }
  | { type: "stderr"; value: string }
  | { type: "exit"; value: number }
  | { type: "exitwithkill" }
  | { type: "ioerror"; value: string };

export const BackupCommands = {
  /** The command line the back end would run, as one text. */
  backupCommand: (config: BackupConfig) => invoke<string>("backup_command_preview", { config }),
  /** Starts the tool; answers the task id, whose events follow on "backup-task-" + id. */
  startBackup: (config: BackupConfig, path: string) => invoke<number>("start_backup", { config, path }),
  listen: (id: number, onEvent: (event: BackupEvent) => void) => listen<BackupEvent>(events.backupTaskPrefix + id, onEvent),
  cancelBackup: (id: number) => invoke<null>("cancel_backup", { id }),
};
