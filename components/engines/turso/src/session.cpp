// The SQL session of a remote Turso database: no lock, every call its own
// pipeline on a copy of the client.
#include <engines/turso/turso.hpp>

#include <database/shared_client_session.hpp>

namespace velmorine::engines::turso {

namespace {

using database::DatabaseError;
using database::engine_result;

struct TursoRemote {
  using Client = TursoRemoteClient;
  static constexpr connection_config::ConnectionKind kind = connection_config::ConnectionKind::Turso;

  static awaitable<Result<cell::QueryOutput, DatabaseError>> query(Client c, std::string sql) {
    return engine_result(turso_remote_query(std::move(c), std::move(sql)));
  }
  static awaitable<Result<void, DatabaseError>> execute(Client c, std::string sql) {
    auto out = co_await query(std::move(c), std::move(sql));
    if (!out) co_return fail(std::move(out.error()));
    co_return Result<void, DatabaseError>();
  }
  static awaitable<Result<void, DatabaseError>> transaction(Client c, std::vector<std::string> sqls) {
    return engine_result(turso_remote_transaction(std::move(c), std::move(sqls)));
  }
};

}  // namespace

std::shared_ptr<database::SqlSession> remote_session(TursoRemoteClient client) {
  return std::make_shared<database::SharedClientSession<TursoRemote>>(std::move(client));
}

}  // namespace velmorine::engines::turso
