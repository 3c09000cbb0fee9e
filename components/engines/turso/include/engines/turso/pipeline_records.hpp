// The records of a pipeline reply: one stream result per request, ok with a
// response or an error. Keys are matched exactly, unknown keys skipped, a
// listed key at most once; tagged records name their kind in "type",
// anywhere among their keys. Integer cells stay decimal text and blob cells
// base64 text until the conversion reads them.
#pragma once

#include <json/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmorine::engines::turso {

struct TursoColumn {
  std::string name;
  // The trailing underscore is there because decltype is a C++ keyword; the schema below maps the
  // member to the plain JSON key.
  std::optional<std::string> decltype_;  // "decltype"; null counts as none
};

// Stands first in TursoValue, so a default-constructed cell is null.
struct NullValue {};
// Text keeps every digit: 9007199254740993 read as a double would turn into 9007199254740992.
struct IntegerValue {
  std::string value;
};
struct FloatValue {
  double value = 0;
};
struct TextValue {
  std::string value;
};
struct BlobValue {
  std::string base64;
};
using TursoValue = std::variant<NullValue, IntegerValue, FloatValue, TextValue, BlobValue>;

// Cells carry no column name, so only its position in the row ties a cell to an entry of cols.
struct StatementResult {
  std::vector<TursoColumn> cols;
  std::vector<std::vector<TursoValue>> rows;
  std::uint64_t affected_row_count = 0;
  double query_duration_ms = 0;  // absent: 0
};

struct ExecuteResponse {
  StatementResult result;
};
// This type and CloseResponse have no members: which alternative the variant holds is all that the
// reply tells.
struct SequenceResponse {};
struct CloseResponse {};
using StreamResponse = std::variant<ExecuteResponse, SequenceResponse, CloseResponse>;

struct RemoteError {
  std::string message;
  std::string code;
};

// Says only that the request succeeded; what it produced is one level down, in the StreamResponse
// variant.
struct StreamOk {
  StreamResponse response;
};
struct StreamError {
  RemoteError error;
};
using StreamResult = std::variant<StreamOk, StreamError>;

// Success is told per entry, not for the reply as a whole: an execute followed by a close gives
// two results, and either may be a StreamError. A reader has to look at the entry of the request
// it cares about.
struct PipelineResponse {
  std::vector<StreamResult> results;
};

}  // namespace velmorine::engines::turso

namespace velmorine::json {

// The schemas tie JSON keys to members through member pointers, so renaming a member leaves the
// wire format alone, while changing a quoted key alters what is accepted.
template <>
struct Schema<engines::turso::TursoColumn> : Record<engines::turso::TursoColumn> {
  using R = engines::turso::TursoColumn;
  static constexpr std::string_view name = "Column";
  static constexpr auto fields = std::tuple{field("name", &R::name), field("decltype", &R::decltype_)};
};

template <>
struct Schema<engines::turso::IntegerValue> : Record<engines::turso::IntegerValue> {
  static constexpr std::string_view name = "Integer";
  static constexpr auto fields = std::tuple{field("value", &engines::turso::IntegerValue::value)};
};
template <>
struct Schema<engines::turso::FloatValue> : Record<engines::turso::FloatValue> {
  static constexpr std::string_view name = "Float";
  static constexpr auto fields = std::tuple{field("value", &engines::turso::FloatValue::value)};
};
template <>
struct Schema<engines::turso::TextValue> : Record<engines::turso::TextValue> {
  static constexpr std::string_view name = "Text";
  static constexpr auto fields = std::tuple{field("value", &engines::turso::TextValue::value)};
};
// The payload key is "base64" here, where the integer, float and text cells use "value".
template <>
struct Schema<engines::turso::BlobValue> : Record<engines::turso::BlobValue> {
  static constexpr std::string_view name = "Blob";
  static constexpr auto fields = std::tuple{field("base64", &engines::turso::BlobValue::base64)};
};

// The tag picks the alternative: {"type":"integer","value":"42"} becomes IntegerValue with the
// text 42, and {"type":"null"} needs no further key. The unit variant names no C++ type, so the
// entries stand in the same order as the alternatives of TursoValue; change both lists together.
template <>
struct Schema<engines::turso::TursoValue> : InternalEnum<engines::turso::TursoValue> {
  static constexpr std::string_view name = "Value";
  static constexpr auto variants = std::tuple{
      unit_variant("null", "Null"),
      struct_variant<engines::turso::IntegerValue>("integer", "Integer"),
      struct_variant<engines::turso::FloatValue>("float", "Float"),
      struct_variant<engines::turso::TextValue>("text", "Text"),
      struct_variant<engines::turso::BlobValue>("blob", "Blob"),
  };
};

template <>
struct Schema<engines::turso::StatementResult> : Record<engines::turso::StatementResult> {
  using R = engines::turso::StatementResult;
  static constexpr std::string_view name = "StatementResult";
  // Only the duration is marked as defaulted, so a result that leaves it out is still read; the
  // other three fields carry no such mark.
  static constexpr auto fields = std::tuple{field("cols", &R::cols), field("rows", &R::rows),
                                            field("affected_row_count", &R::affected_row_count),
                                            field("query_duration_ms", &R::query_duration_ms).defaulted()};
};

template <>
struct Schema<engines::turso::ExecuteResponse> : Record<engines::turso::ExecuteResponse> {
  static constexpr std::string_view name = "Execute";
  static constexpr auto fields = std::tuple{field("result", &engines::turso::ExecuteResponse::result)};
};

// "sequence" and "close" are unit variants without a C++ type of their own, so this list too
// follows the order of the alternatives in StreamResponse. Only "execute" has a body to read.
template <>
struct Schema<engines::turso::StreamResponse> : InternalEnum<engines::turso::StreamResponse> {
  static constexpr std::string_view name = "StreamResponse";
  static constexpr auto variants = std::tuple{
      struct_variant<engines::turso::ExecuteResponse>("execute", "Execute"),
      unit_variant("sequence", "Sequence"),
      unit_variant("close", "Close"),
  };
};

template <>
struct Schema<engines::turso::RemoteError> : Record<engines::turso::RemoteError> {
  using R = engines::turso::RemoteError;
  static constexpr std::string_view name = "RemoteError";
  static constexpr auto fields = std::tuple{field("message", &R::message), field("code", &R::code)};
};

// Lists just "response": the "type" key beside it belongs to the StreamResult schema, which
// chooses between this record and StreamError.
template <>
struct Schema<engines::turso::StreamOk> : Record<engines::turso::StreamOk> {
  static constexpr std::string_view name = "Ok";
  static constexpr auto fields = std::tuple{field("response", &engines::turso::StreamOk::response)};
};
template <>
struct Schema<engines::turso::StreamError> : Record<engines::turso::StreamError> {
  static constexpr std::string_view name = "Error";
  static constexpr auto fields = std::tuple{field("error", &engines::turso::StreamError::error)};
};

// Two tags are nested on the success path:
// {"type":"ok","response":{"type":"execute","result":{...}}} becomes a StreamOk holding an
// ExecuteResponse, whereas {"type":"error","error":{"message":"m","code":"c"}} becomes a
// StreamError with both texts.
template <>
struct Schema<engines::turso::StreamResult> : InternalEnum<engines::turso::StreamResult> {
  static constexpr std::string_view name = "StreamResult";
  static constexpr auto variants = std::tuple{
      struct_variant<engines::turso::StreamOk>("ok", "Ok"),
      struct_variant<engines::turso::StreamError>("error", "Error"),
  };
};

// The root record, from which the schemas above are reached through the member types.
template <>
struct Schema<engines::turso::PipelineResponse> : Record<engines::turso::PipelineResponse> {
  static constexpr std::string_view name = "PipelineResponse";
  static constexpr auto fields = std::tuple{field("results", &engines::turso::PipelineResponse::results)};
};

}  // namespace velmorine::json
