// Turning text-format cells into `CellValue`s by the column's type: a few
// types become numbers, booleans or bytes, jsonb becomes re-indented JSON text,
// and every other type stays the text the server wrote.
#pragma once

#include <cell/cell_value.hpp>
#include <pgsq/raw_rows.hpp>
#include <pgsq/type_names.hpp>
#include <runtime/failure_cause.hpp>
#include <runtime/result.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorine::pgsq {

struct PgsqDecodeError {
  enum class Kind { UnsupportedFormat, InvalidUtf8, ParseInt, ParseFloat, InvalidBytes, ParseBytes, InvalidBool, InvalidJson };
  Kind kind;
  std::string detail;  // the inner error's text (InvalidBool: the offending character)

  // "Unsupported format: Only support 'text' format", "Invalid uft8: {}",
  // "Parse int: {}", "Parse float: {}", "Invalid bytes: bytes must start with
  // '\x'", "Parse bytes: {}", "Invalid bool: '{}'", "Invalid JSON: {}".
  std::string message() const;
  // A cell the server sent that does not read as its type says.
  runtime::FailureCause cause() const { return runtime::FailureCause::Protocol; }
};

// One cell; `cell` absent means SQL NULL. Pure.
Result<cell::CellValue, PgsqDecodeError> decode_text_value(const PgColumn& column, std::optional<std::string_view> cell);

// Every cell of a row set, row by row (stops at the first failing cell).
struct RowSet;
Result<cell::Rows, PgsqDecodeError> decode_rows(const RowSet& set);
// The same, freeing the raw rows as they are converted, so that the raw and
// the converted forms of a large result are not held in full at once. The
// set's rows are gone afterwards, whatever the outcome; its columns stay.
Result<cell::Rows, PgsqDecodeError> take_decoded_rows(RowSet& set);

// One row by its columns into `row`, replacing what it held; its cells'
// buffers are reused, so a caller converting rows one at a time into the same
// row allocates next to nothing per row. The step of decode_rows; a row with
// more values than there are columns fails as UnsupportedFormat. After a
// failure the row's contents are unspecified.
Result<void, PgsqDecodeError> decode_row(const std::vector<PgColumn>& columns, RawRow raw, cell::Row& row);

// The parsing rules, one per type family.
std::string lossy_text(std::string_view bytes);
Result<std::int16_t, PgsqDecodeError> parse_int2_text(std::string_view bytes);
Result<std::int32_t, PgsqDecodeError> parse_int4_text(std::string_view bytes);
Result<std::int64_t, PgsqDecodeError> parse_int8_text(std::string_view bytes);
Result<std::uint32_t, PgsqDecodeError> parse_oid_text(std::string_view bytes);
Result<float, PgsqDecodeError> parse_float4_text(std::string_view bytes);
Result<double, PgsqDecodeError> parse_float8_text(std::string_view bytes);
// PostgreSQL's hex output ("\x00ff") and, so that a database with
// bytea_output = escape still works, its escape output ("a\\b\000").
Result<cell::Bytes, PgsqDecodeError> parse_bytea_text(std::string_view bytes);
// Reads one JSON value and writes it with two-space indentation, keys in
// ascending byte order (a repeated key keeps its last value); numbers keep the
// server's exact text.
Result<std::string, PgsqDecodeError> pretty_json_text(std::string_view bytes);

}  // namespace velmorine::pgsq
