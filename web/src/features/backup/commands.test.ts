import { describe, expect, it, vi } from "vitest";
import { installBridge } from "../../../tests/support";
import { BackupCommands } from "./commands";

describe("backup commands", () => {
  it("follows a started backup's events until unlistened", async () => {
    const { ipc } = installBridge(() => "task-7");
    const onEvent = vi.fn();
    const { taskID, unlisten } = await BackupCommands.startBackup({ type: "SQLite" }, "/tmp/x.sql", onEvent);
    expect(taskID).toBe("task-7");
    ipc.emit("backup-task-task-7", { type: "stdout", value: "line" });
    unlisten();
    ipc.emit("backup-task-task-7", { type: "exit", value: 0 });
    expect(onEvent.mock.calls).toEqual([[{ type: "stdout", value: "line" }]]);
  });
});
