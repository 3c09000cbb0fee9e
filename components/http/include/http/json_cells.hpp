// rqlite and Cloudflare D1 send every cell as a plain JSON value; these turn
// one into a cell (Null, Bool, I64, U64, F64, String or Bytes only). An
// unsigned integer above the signed 64-bit range is the only U64; a float form
// stays F64 even when whole. Arrays are byte lists.
//
// The error is the text each engine's client carries as its response error
// ("Response: {}" once wrapped).
#pragma once

#include <cell/cell_value.hpp>
#include <json/value.hpp>
#include <runtime/result.hpp>

#include <string>

namespace velmorine::http {

Result<cell::CellValue, std::string> rqlite_json_to_value(json::Value value);
Result<cell::CellValue, std::string> d1_json_to_value(json::Value value);

}  // namespace velmorine::http
