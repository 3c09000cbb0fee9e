// The engine step of a batch insert: the statements, generated one at a
// time, sent to the window's connection in the way its engine takes them.
// No transaction wraps them; a failure stops the run and leaves what was
// already applied. A batch ends with its window: once the registry lets the
// connection go, no further statement is generated, the one under way ends
// as the connection's release ends it, and the batch answers "Database
// connection has been cancelled".
#pragma once

#include <batch_insert/insert_template.hpp>
#include <database/connection.hpp>
#include <database/errors.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

namespace velmorine::app_batch_insert {

awaitable<Result<void, database::CommandError>> run_batch_insert(database::DatabaseConnection connection,
                                                                 batch_insert::InsertBatches batches);

// How the connection's engine quotes string literals and writes a row of defaults.
batch_insert::LiteralStyle literal_style_of(const database::DatabaseConnection& connection);
batch_insert::DefaultRowForm default_row_form_of(const database::DatabaseConnection& connection);

}  // namespace velmorine::app_batch_insert
