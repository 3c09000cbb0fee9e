// Engine kinds named by the pages and the lexical dialect each one selects.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <connection_config/kinds.hpp>

namespace velmorine::sql_text {

// The nine dialects the lexer and the statement recogniser know; each
// kind's is a column of the connection kinds' table.
using Dialect = connection_config::Dialect;

// The 24 SQL engine kinds are the connection configuration's; the numeric
// value is the kind's position.
using SqlEngineKind = connection_config::SqlEngineKind;

inline constexpr std::size_t kEngineKindCount = connection_config::sql_engine_kind_count;

// Display names in kind order ("SQLite" ... "R2 SQL").
std::span<const std::string_view, kEngineKindCount> engine_kind_names();
std::string_view engine_kind_name(SqlEngineKind kind);
Dialect dialect_of(SqlEngineKind kind);
std::string_view dialect_name(Dialect dialect);

}  // namespace velmorine::sql_text
