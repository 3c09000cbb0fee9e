// Databricks behind the engine interface: connect opens the session (the only
// kind whose connect talks to the service), every SQL command runs under the
// session's lock, one statement at a time, waiters in arrival order.
#pragma once

#include <engines/databricks/session.hpp>
#include <engines/databricks/statement.hpp>
#include <database/engine_registry.hpp>
#include <database/errors.hpp>

#include <memory>
#include <string>

namespace velmorine::engines::databricks {

using database::DatabaseError;

// The connection test's statement: the engine, runtime and SQL versions on
// three lines.
extern const std::string version_sql;

DatabaseError engine_error(const DatabricksError& e);

// The result as the engine layer returns it: the count with its 64 bits in
// the unsigned field, the server's duration or 0.
cell::QueryOutput query_output(StatementResult result);

awaitable<Result<cell::QueryOutput, DatabaseError>> databricks_query(SessionHandle session, std::string sql);

std::shared_ptr<database::SqlSession> sql_session(SessionHandle session);

class DatabricksAdapter final : public database::EngineAdapter {
 public:
  awaitable<Result<database::DatabaseConnection, DatabaseError>> connect(connection_config::ConnectionConfig config,
                                                                         database::EngineContext) const override;
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(connection_config::ConnectionConfig config,
                                                                    database::EngineContext) const override;
};

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::databricks
