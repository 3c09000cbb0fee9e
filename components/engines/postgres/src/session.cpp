// The SQL session of the PostgreSQL family. Each operation takes a clone of
// the client handle, so it stays valid whatever happens to the session.
#include <database/refusals.hpp>
#include <engines/postgres/postgres.hpp>

namespace velmorine::engines::postgres {

namespace {

class PostgresSession final : public database::SqlSession {
 public:
  PostgresSession(PostgresConnection conn, connection_config::ConnectionKind kind)
      : conn_(std::move(conn)), kind_(kind) {}

  connection_config::ConnectionKind kind() const override { return kind_; }
  awaitable<Result<RowCursor, DatabaseError>> select(std::string sql) override {
    return postgres_select_cursor(conn_, std::move(sql));
  }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string sql) override {
    return postgres_query_cursor(conn_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> select_into(std::string sql, database::RowSink& sink) override {
    return postgres_select_into(conn_, std::move(sql), sink);
  }
  awaitable<Result<database::QueryEnd, DatabaseError>> query_into(std::string sql, database::RowSink& sink) override {
    return postgres_query_into(conn_, std::move(sql), sink);
  }
  // Every statement of the text runs.
  awaitable<Result<void, DatabaseError>> execute(std::string sql) override {
    return postgres_execute(conn_, std::move(sql));
  }
  // What of the texts stays applied when one fails is the server's matter.
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string> sqls) override {
    return postgres_execute(conn_, database::concatenate_transaction_texts(std::move(sqls)));
  }
  awaitable<Result<void, DatabaseError>> batch_insert(database::StatementSource statements) override {
    return postgres_batch_insert(conn_, std::move(statements));
  }
  awaitable<void> abandon() override { return postgres_cancel_running(conn_); }

 private:
  PostgresConnection conn_;
  connection_config::ConnectionKind kind_;
};

}  // namespace

std::shared_ptr<database::SqlSession> postgres_session(PostgresConnection conn, connection_config::ConnectionKind kind) {
  return std::make_shared<PostgresSession>(std::move(conn), kind);
}

}  // namespace velmorine::engines::postgres
