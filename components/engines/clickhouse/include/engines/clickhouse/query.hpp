// One statement on a ClickHouse server: a POST of its text, the reply in the
// JSONCompactStrings format, each text cell typed by its column's type.
#pragma once

#include <engines/clickhouse/client.hpp>
#include <cell/query_output.hpp>
#include <runtime/asio.hpp>

#include <string>
#include <string_view>

namespace velmorine::engines::clickhouse {

// The request URL of the client's next statement.
std::string statement_url(const ClickHouseClient& client);

awaitable<Result<cell::QueryOutput, ClickHouseError>> clickhouse_query(ClickHouseClient& client, std::string sql);

// Never fails: whatever does not parse as its column's type stays text.
cell::CellValue clickhouse_text_to_cell(std::string_view type, std::string text);

}  // namespace velmorine::engines::clickhouse
