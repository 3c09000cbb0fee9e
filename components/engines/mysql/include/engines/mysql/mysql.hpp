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
// An SSH proxy is refused: this build has no tunnel.
Result<velmorine::mysql::MySqlOptions, DatabaseError> client_options(connection_config::MySqlConfig record,
                                                                     asio::thread_pool* blocking_pool);

// "SELECT CONCAT('v', VERSION(), ' ', @@version_comment);" and Manticore's
// "SELECT CONCAT('Version: ', VERSION());" on a throw-away connection.
awaitable<Result<std::string, DatabaseError>> mysql_version(connection_config::MySqlConfig record,
                                                            asio::thread_pool* blocking_pool);
awaitable<Result<std::string, DatabaseError>> manticore_version(connection_config::ManticoreSearchConfig record,
                                                                asio::thread_pool* blocking_pool);

std::shared_ptr<database::SqlSession> mysql_session(velmorine::mysql::MySqlConnection conn,
                                                    connection_config::ConnectionKind kind);

// The client's failure, shown with its own text.
inline DatabaseError mysql_error(const velmorine::mysql::MySqlError& e) { return DatabaseError::engine(e.text); }

}  // namespace velmorine::engines::mysql
