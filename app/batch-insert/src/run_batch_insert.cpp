#include <app_batch_insert/run_batch_insert.hpp>

#include <batch_insert/literal.hpp>
#include <database/run.hpp>

#include <memory>

namespace velmorine::app_batch_insert {

batch_insert::LiteralStyle literal_style_of(const database::DatabaseConnection& connection) {
  // A connection without SQL refuses the insert before any literal is sent.
  if (!connection.sql) return batch_insert::LiteralStyle::Standard;
  const auto kind = connection_config::sql_engine_kind(connection.sql->kind());
  return kind ? batch_insert::literal_style_for(*kind) : batch_insert::LiteralStyle::Standard;
}

batch_insert::DefaultRowForm default_row_form_of(const database::DatabaseConnection& connection) {
  if (!connection.sql) return batch_insert::DefaultRowForm::EmptyRow;
  const auto kind = connection_config::sql_engine_kind(connection.sql->kind());
  return kind ? batch_insert::default_row_form_for(*kind) : batch_insert::DefaultRowForm::EmptyRow;
}

awaitable<Result<void, database::DatabaseError>> run_batch_insert(database::DatabaseConnection connection,
                                                                  batch_insert::InsertBatches batches) {
  // The session asks for each statement only after the previous one ran.
  auto shared = std::make_shared<batch_insert::InsertBatches>(std::move(batches));
  database::StatementSource statements = [shared] { return shared->next_statement(); };
  auto done = co_await database::run_batch_insert(std::move(connection), std::move(statements));
  co_return done;
}

}  // namespace velmorine::app_batch_insert
