// Engine kinds named by the pages and the lexical dialect each one selects.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <connection_config/kinds.hpp>
#include <runtime/result.hpp>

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

// A `db` argument that names none of the 24 kinds.
struct EngineKindError {
  std::string name;
  // "unknown variant `{name}`, expected one of `SQLite`, `SQLCipher`, ..."
  std::string message() const;
};

// Exact, byte-for-byte match against the 24 display names: no aliases, no
// case folding, no trimming.
Result<SqlEngineKind, EngineKindError> engine_kind_from_name(std::string_view name);

// Convenience for callers that only have the name: kind, then dialect.
Result<Dialect, EngineKindError> dialect_from_engine_name(std::string_view name);

}  // namespace velmorine::sql_text
