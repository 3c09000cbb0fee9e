// The test-data commands of the command table.
//
//   sql_batch_insert_preview (sync)   options  -> "-- Example\n" + one INSERT
//   sql_export_batch_insert  (async)  path, options -> null, script written
//   sql_batch_insert         (async)  options  -> null, rows inserted on the
//                                     calling window's connection
#pragma once

#include <database/registry.hpp>
#include <ipc/command_table.hpp>
#include <runtime/runtime.hpp>

#include <vector>

namespace velmorine::app_batch_insert {

// Preview and export; the runtime's blocking pool writes the export.
void add_batch_insert_commands(std::vector<ipc::CommandEntry>& table, runtime::Runtime& runtime);

// sql_batch_insert over the application's connection store (which must
// outlive the table).
void add_sql_batch_insert_command(std::vector<ipc::CommandEntry>& table, const database::ConnectionStore& store);

}  // namespace velmorine::app_batch_insert
