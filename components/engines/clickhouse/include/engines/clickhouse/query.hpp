// One statement on a ClickHouse server: a POST of its text, the reply in the
// JSONCompact format, each cell typed by its column's type. JSONCompact
// writes a NULL as JSON null, apart from every text (JSONCompactStrings
// writes both a NULL and the text "ᴺᵁᴸᴸ" as "ᴺᵁᴸᴸ"), and with the setting
// output_format_json_quote_denormals=1 it writes inf and nan as texts
// instead of null (a read-only profile refuses the setting: the statement
// then runs again without it, see ClickHouseClient::quote_denormals).
#pragma once

#include <engines/clickhouse/client.hpp>
#include <cell/query_output.hpp>
#include <runtime/asio.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace velmorine::engines::clickhouse {

// The request URL of the client's next statement.
std::string statement_url(const ClickHouseClient& client);

awaitable<Result<cell::QueryOutput, ClickHouseError>> clickhouse_query(ClickHouseClient& client, std::string sql);

// A cell of the reply: none (JSON null) is NULL, whatever the column's type
// (Nullable(...), LowCardinality(Nullable(...)), Nullable(Nothing)...);
// a text goes through clickhouse_text_to_cell.
cell::CellValue clickhouse_cell(std::string_view type, std::optional<std::string> text);

// Never fails, never gives NULL: whatever does not parse as its column's
// type stays text.
cell::CellValue clickhouse_text_to_cell(std::string_view type, std::string text);

}  // namespace velmorine::engines::clickhouse
