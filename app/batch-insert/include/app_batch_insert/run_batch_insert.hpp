// The engine step of a batch insert: the statements, generated one at a
// time, sent to the window's connection in the way its engine takes them.
// No transaction wraps them; a failure stops the run and leaves what was
// already applied.
#pragma once

#include <batch_insert/insert_template.hpp>
#include <database/connection.hpp>
#include <database/errors.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

namespace velmorine::app_batch_insert {

awaitable<Result<void, database::DatabaseError>> run_batch_insert(database::DatabaseConnection connection,
                                                                  batch_insert::InsertBatches batches);

// How the connection's engine quotes string literals and writes a row of defaults.
batch_insert::LiteralStyle literal_style_of(const database::DatabaseConnection& connection);
batch_insert::DefaultRowForm default_row_form_of(const database::DatabaseConnection& connection);

}  // namespace velmorine::app_batch_insert
