import { describe, expect, it, vi } from "vitest";
import { installBridge } from "../../../../tests/support";
import { BackupCommands } from "../commands";

describe("backup commands", () => {
  it("sends the argument keys the back end reads and follows one task's events", async () => {
    const { calls, ipc } = installBridge((cmd) => (cmd === "start_backup" ? 7 : null));
    const connection = { type: "SQLite", options: { path: "/a.db", readonly: false } };
    const config = { type: "SQLite" as const, options: { sqlite3_path: "", tables: [] } };
    const id = await BackupCommands.startBackup(connection, config, "/tmp/x.sql");
    const onEvent = vi.fn();
    const unlisten = BackupCommands.listen(id, onEvent);
    ipc.emit("backup-task-7", { type: "stdout", value: 10 });
    ipc.emit("backup-task-8", { type: "exit", value: 0 });
    unlisten();
    ipc.emit("backup-task-7", { type: "exit", value: 0 });
    await BackupCommands.cancelBackup(id);
    await BackupCommands.backupCommand(connection, config);
    expect(onEvent.mock.calls).toEqual([[{ type: "stdout", value: 10 }]]);
    expect(calls).toEqual([
      // The connection as stored, and only the tool's own options: the back end builds the rest.
      { cmd: "start_backup", args: { connection, options: config.options, path: "/tmp/x.sql" } },
      { cmd: "cancel_backup", args: { id: 7 } },
      { cmd: "backup_command_preview", args: { connection, options: config.options } },
    ]);
  });
});
