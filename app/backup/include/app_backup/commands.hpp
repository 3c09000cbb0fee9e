// The backup commands: "backup_command_preview" {config}, "start_backup"
// {config, path} (answers the backup id; the events follow as
// "backup-task-<id>", to the calling window only) and "cancel_backup" {id}.
// `config` is the dump tool's whole configuration as the page built it.
#pragma once

#include <app_backup/registry.hpp>
#include <backup/process.hpp>
#include <ipc/command_table.hpp>
#include <platform/shell.hpp>
#include <runtime/runtime.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmorine::app_backup {

// The page subscribes only after start_backup has answered; events that
// come earlier wait in the channel this long before the first is emitted.
inline constexpr std::chrono::milliseconds first_event_delay{300};

// Emits every event of one backup, in order, to the window that started it,
// until its stream has ended, then takes its entry out of the registry (which
// closes its SSH forward).
awaitable<void> forward_backup_events(platform::Shell* shell, std::string window, backup::BackupEvents events,
                                      std::shared_ptr<BackupRegistry> registry, std::uint32_t id);

// Adds the three commands; the registry lives as long as the table and the
// backups still running.
void add_backup_commands(std::vector<ipc::CommandEntry>& table, platform::Shell& shell, runtime::Runtime& runtime,
                         std::shared_ptr<BackupRegistry> registry = process_backup_registry());

}  // namespace velmorine::app_backup
