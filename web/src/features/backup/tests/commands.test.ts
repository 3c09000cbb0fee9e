import { describe, expect, it, vi } from "vitest";
import { installBridge } from "../../../../tests/support";
import { BackupCommands } from "../commands";

describe("backup commands", () => {
  it("sends the argument keys the back end reads and follows one task's events", async () => {
    const { calls, ipc } = installBridge((cmd) => (cmd === "start_backup" ? 7 : null));
    const config = { type: "SQLite" as const, options: { sqlite3_path: "", database_path: "/a.db", tables: [] } };
    const id = await BackupCommands.startBackup(config, "/tmp/x.sql");
    const onEvent = vi.fn();
    const unlisten = BackupCommands.listen(id, onEvent);
    ipc.emit("backup-task-7", { type: "stdout", value: 10 });
    ipc.emit("backup-task-8", { type: "exit", value: 0 });
    unlisten();
    ipc.emit("backup-task-7", { type: "exit", value: 0 });
    await BackupCommands.cancelBackup(id);
    await BackupCommands.backupCommand(config);
    expect(onEvent.mock.calls).toEqual([[{ type: "stdout", value: 10 }]]);
    expect(calls).toEqual([
      { cmd: "start_backup", args: { config, path: "/tmp/x.sql" } },
      { cmd: "cancel_backup", args: { id: 7 } },
      { cmd: "backup_command_preview", args: { config } },
    ]);
  });
});
