// String literals for the target engine. Standard SQL ends a literal only at
// a single quote, so doubling quotes suffices; engines that also treat the
// backslash as an escape inside literals (MySQL and its kin, ClickHouse, ...)
// need every backslash doubled too, or a value ending in "\" would swallow
// the closing quote and let the rest of the row run as SQL.
#pragma once

#include <connection_config/kinds.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace velmorine::batch_insert {

// Each kind's style is a column of the connection kinds' table.
using LiteralStyle = connection_config::LiteralStyle;

LiteralStyle literal_style_for(connection_config::SqlEngineKind kind);

// Appends "'text'" with the quoting the style needs.
void append_quoted(std::string& out, std::string_view text, LiteralStyle style);

}  // namespace velmorine::batch_insert
