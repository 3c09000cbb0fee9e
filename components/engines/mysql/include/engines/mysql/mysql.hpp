// The MySQL family's engine: MySQL and MariaDB share one configuration and
// one path; Manticore Search arrives converted to it and differs only in its
// statement trimming and its version statement.
#pragma once

#include <database/engine_registry.hpp>
#include <database/errors.hpp>
#include <database/session.hpp>
#include <connection_config/options.hpp>
#include <mysql/connection.hpp>
#include <mysql/options.hpp>

#include <memory>
#include <string>

namespace velmorine::engines::mysql {

using database::DatabaseError;

void register_adapters(database::EngineRegistry& registry);

// The client's options for a record: "localhost" and 3306 when absent, TLS by
// the record's mode (Required encrypts without checking the server, Disabled
// ignores the certificate texts), a client identity only from both texts.
// The host and port are the configured server's; `route_to_server` decides
// where the client really connects.
Result<velmorine::mysql::MySqlOptions, DatabaseError> client_options(connection_config::MySqlConfig record,
                                                                     asio::thread_pool* blocking_pool);

// The record of a MySQL or MariaDB configuration, a port left out taken
// from the kind's own default in the table of kinds.
connection_config::MySqlConfig family_record(connection_config::ConnectionConfig config);

// The address the client library connects to for the configured server, and
// what must live as long as the connection (a forward's stop handle).
struct ServerRoute {
  std::string host;
  std::uint16_t port = 0;
  std::shared_ptr<void> keep_alive;
};
// Straight to the server without a proxy; through the proxy's forward with one.
awaitable<Result<ServerRoute, DatabaseError>> route_to_server(std::optional<connection_config::ProxyConfig> proxy,
                                                              std::string host, std::uint16_t port);

// Opens the connection on its route; `abort` ends it (EngineContext::abort).
awaitable<Result<velmorine::mysql::MySqlConnection, DatabaseError>> open_connection(
    connection_config::MySqlConfig record, bool manticore, asio::thread_pool* blocking_pool,
    std::shared_ptr<runtime::AbortSignal> abort = nullptr);

// "SELECT CONCAT('v', VERSION(), ' ', @@version_comment);" and Manticore's
// "SELECT CONCAT('Version: ', VERSION());" on a throw-away connection.
awaitable<Result<std::string, DatabaseError>> mysql_version(connection_config::MySqlConfig record,
                                                            asio::thread_pool* blocking_pool,
                                                            std::shared_ptr<runtime::AbortSignal> abort = nullptr);
awaitable<Result<std::string, DatabaseError>> manticore_version(connection_config::ManticoreSearchConfig record,
                                                                asio::thread_pool* blocking_pool,
                                                                std::shared_ptr<runtime::AbortSignal> abort = nullptr);

std::shared_ptr<database::SqlSession> mysql_session(velmorine::mysql::MySqlConnection conn,
                                                    connection_config::ConnectionKind kind);

// The client's failure, shown with its own text.
inline DatabaseError mysql_error(const velmorine::mysql::MySqlError& e) { return DatabaseError::of_client(e); }

}  // namespace velmorine::engines::mysql
