// A backup run: its command line, then the dump tool's output as events until it exits.
import { invoke, listen } from "../../shared/ipc";
import { events } from "../../shared/settings/events";

export interface BackupEvent { type: "stdout" | "stdoutcompleted" | "stderr" | "exit" | "exitwithkill" | "ioerror"; value: unknown }

export const BackupCommands = {
  backupCommand: (config: unknown) => invoke<string>("backup_command_preview", { config }),
  async startBackup(config: unknown, path: string, onEvent: (event: BackupEvent) => void) {
    const taskID = await invoke<string>("start_backup", { config, path });
    const unlisten = listen<BackupEvent>(events.backupTaskPrefix + taskID, onEvent);
    return { taskID, unlisten };
  },
  cancelBackup: (id: string) => invoke<null>("cancel_backup", { id }),
};
