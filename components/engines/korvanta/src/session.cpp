// The SQL session of a Korvanta connection. No statement is refused here: a
// read-only connection differs only in the flags its open request sent.
#include <engines/korvanta/korvanta.hpp>

namespace velmorine::engines::korvanta {

namespace {

using database::QueryCursor;
using database::RowCursor;

awaitable<Result<RowCursor, DatabaseError>> select_rows(KorvantaConnection conn, std::string sql) {
  auto out = co_await korvanta_adapter_query(std::move(conn), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return RowCursor(std::move(out->rows));
}

awaitable<Result<QueryCursor, DatabaseError>> query_rows(KorvantaConnection conn, std::string sql) {
  auto out = co_await korvanta_adapter_query(std::move(conn), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  QueryCursor cursor;
  cursor.columns = std::move(out->columns);
  cursor.rows = RowCursor(std::move(out->rows));
  cursor.rows_affected = out->rows_affected;
  cursor.duration = out->duration;
  co_return cursor;
}

// One statement at a time, each its own exchange; the first failure stops
// the run and what ran stays applied.
awaitable<Result<void, DatabaseError>> insert_all(KorvantaConnection conn, database::StatementSource statements) {
  for (;;) {
    auto next = statements();
    if (!next) co_return Result<void, DatabaseError>{};
    auto ran = co_await korvanta_execute(conn, std::move(*next));
    if (!ran) co_return ran;
  }
}

class KorvantaSession final : public database::SqlSession {
 public:
  explicit KorvantaSession(KorvantaConnection conn) : conn_(std::move(conn)) {}

  connection_config::ConnectionKind kind() const override { return connection_config::ConnectionKind::Korvanta; }
  awaitable<Result<RowCursor, DatabaseError>> select(std::string sql) override {
    return select_rows(conn_, std::move(sql));
  }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string sql) override {
    return query_rows(conn_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> execute(std::string sql) override {
    return korvanta_execute(conn_, std::move(sql));
  }
  // One Transaction request; the server runs the group as one transaction.
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string> sqls) override {
    return korvanta_run_transaction(conn_, std::move(sqls));
  }
  awaitable<Result<void, DatabaseError>> batch_insert(database::StatementSource statements) override {
    return insert_all(conn_, std::move(statements));
  }

 private:
  KorvantaConnection conn_;
};

}  // namespace

std::shared_ptr<database::SqlSession> korvanta_session(KorvantaConnection conn) {
  return std::make_shared<KorvantaSession>(std::move(conn));
}

}  // namespace velmorine::engines::korvanta
