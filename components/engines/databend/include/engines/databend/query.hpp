// One statement through Databend's HTTP query API: the POST that starts it,
// the GETs of its "next_uri" pages (the "final_uri" one closes it), the
// session of every reply kept in the client, and the cells typed by the
// columns' lower-cased type names.
#pragma once

#include <engines/databend/client.hpp>
#include <cell/query_output.hpp>
#include <runtime/asio.hpp>

#include <string>
#include <vector>

namespace velmorine::engines::databend {

// The POST body: {"sql","session" (when held),"string_fields":true,"pagination":{"wait_time_secs":10}}.
std::string query_request_body(const DatabendClient& client, const std::string& sql);

awaitable<Result<cell::QueryOutput, DatabendClientError>> databend_query(DatabendClient& client, std::string sql);

enum class CellKind : std::uint8_t { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64, Bool, Bytes, String };

// By the whole lower-case type name; every other name is String.
CellKind databend_type_kind(std::string_view type);

// Appends one converted row per reply row; the first cell that does not fit
// its column's kind stops it with ParseInt, ParseFloat or ParseBytes.
Result<void, DatabendClientError> convert_page(const std::vector<cell::QueryColumn>& columns, std::vector<DataRow> data,
                                               cell::Rows& rows);

}  // namespace velmorine::engines::databend
