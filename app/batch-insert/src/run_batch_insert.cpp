#include <app_batch_insert/run_batch_insert.hpp>

#include <batch_insert/literal.hpp>
#include <database/run.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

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

awaitable<Result<void, database::CommandError>> run_batch_insert(database::DatabaseConnection connection,
                                                                 batch_insert::InsertBatches batches) {
  // The session asks for each statement only after the previous one ran
  // (or, sending several at once, as one finishes).
  auto shared = std::make_shared<batch_insert::InsertBatches>(std::move(batches));
  auto released = connection.released;
  auto cut = std::make_shared<std::atomic<bool>>(false);  // rows left ungenerated
  database::StatementSource statements = [shared, released, cut]() -> std::optional<std::string> {
    if (released && released->fired()) {
      cut->store(true);
      return std::nullopt;
    }
    return shared->next_statement();
  };
  auto done = co_await database::run_batch_insert(std::move(connection), std::move(statements));
  // Let go meanwhile: the rows never generated, or the statement the
  // release cut short, are the window's close, whatever the engine made of
  // it. A batch that finished first keeps its answer.
  if (cut->load() || (!done && released && released->fired())) co_return fail(database::CommandError::cancelled());
  if (!done) co_return fail(database::CommandError::from(std::move(done.error())));
  co_return Result<void, database::CommandError>();
}

}  // namespace velmorine::app_batch_insert
