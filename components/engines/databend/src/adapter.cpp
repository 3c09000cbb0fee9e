// The Databend kind's connect and test, and the SQL session of an open
// connection: the client behind the connection's lock, held for each whole
// statement (all its pages), so the session value is read and replaced by
// one statement at a time.
#include <engines/databend/databend.hpp>
#include <engines/databend/query.hpp>

#include "options.hpp"

#include <database/locked_session.hpp>

namespace velmorine::engines::databend {

namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::DatabaseError;

DatabaseError engine_error(const DatabendClientError& e) { return DatabaseError::of_client(e); }

awaitable<Result<cell::QueryOutput, DatabaseError>> run_text(DatabendClient& client, std::string sql) {
  auto out = co_await databend_query(client, std::move(sql));
  if (!out) co_return fail(engine_error(out.error()));
  co_return std::move(*out);
}

struct Traits {
  using Client = DatabendClient;
  static constexpr ConnectionKind kind = ConnectionKind::Databend;

  static awaitable<Result<cell::QueryOutput, DatabaseError>> query(Client& client, std::string sql) {
    return run_text(client, std::move(sql));
  }

  // "BEGIN", the texts and "COMMIT"; the server session that each reply
  // hands back carries the open transaction to the next request. After a
  // failing text "ROLLBACK" ends it and the text's own failure is shown,
  // unless the roll-back fails too: then the transaction may still be open
  // on the server, and that is what the page must learn.
  static awaitable<Result<void, DatabaseError>> transaction(Client& client, std::vector<std::string> sqls) {
    std::string begin = "BEGIN", commit = "COMMIT", rollback = "ROLLBACK";
    auto begun = co_await run_text(client, std::move(begin));
    if (!begun) co_return fail(std::move(begun.error()));
    for (auto& sql : sqls) {
      auto out = co_await run_text(client, std::move(sql));
      if (out) continue;
      auto rolled_back = co_await run_text(client, std::move(rollback));
      if (!rolled_back) co_return fail(std::move(rolled_back.error()));
      co_return fail(std::move(out.error()));
    }
    auto committed = co_await run_text(client, std::move(commit));
    if (!committed) co_return fail(std::move(committed.error()));
    co_return Result<void, DatabaseError>();
  }

  static Client clone(const Client& client) { return clone_databend_client(client); }

  static Result<Client, DatabaseError> client_of(ConnectionConfig config) {
    auto client = databend_connect(databend_options(std::move(config.get<ConnectionKind::Databend>())));
    if (!client) return fail(engine_error(client.error()));
    return std::move(*client);
  }

  static constexpr std::string_view version_sql = databend::version_sql;
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) {
  registry.add<database::LockedAdapter<Traits>>(ConnectionKind::Databend);
}

}  // namespace velmorine::engines::databend
