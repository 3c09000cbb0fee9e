// The connect and test dispatchers: one resolved configuration of any of the
// 27 kinds becomes a live connection (`run_connect`) or a version text
// (`run_test`, which opens a throw-away connection and lets it go).
#pragma once

#include <database/connection.hpp>
#include <database/errors.hpp>
#include <cell/cell_value.hpp>
#include <connection_config/connection_config.hpp>
#include <runtime/result.hpp>

#include <optional>
#include <string>

namespace velmorine::database {

awaitable<Result<DatabaseConnection, DatabaseError>> run_connect(connection_config::ConnectionConfig config);

awaitable<Result<std::optional<std::string>, DatabaseError>> run_test(connection_config::ConnectionConfig config);

// The text of the first cell of the first row; anything else fails as an I/O
// error "Received no result of type 'String'".
Result<std::string, DatabaseError> first_string_result(cell::Rows rows);

// What a kind answers while its engine's adapter is not part of this build.
DatabaseError engine_not_available(connection_config::ConnectionKind kind);

}  // namespace velmorine::database
