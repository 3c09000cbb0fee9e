// The reply of every request of a Databend query (the POST that starts it and
// each GET of a follow-up path), read by the typed JSON reader: unknown keys
// skipped, a known key twice "duplicate field", a missing required one
// "missing field", each record also as an array of its values in order.
#pragma once

#include <json/typed.hpp>
#include <json/value.hpp>
#include <runtime/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorine::engines::databend {

enum class QueryState : std::uint8_t { Starting, Running, Succeeded, Failed };

struct DatabendError {
  std::int32_t code = 0;
  std::string message;
  std::optional<std::string> detail;
  // "Code: {}, Message: {}" and ", Detail: {}" for a detail that is not empty.
  std::string text() const;
};

struct ResponseSchema {
  std::string name;
  std::string type;
};

struct ResponseStats {
  double running_time_ms = 0;
};

struct QueryAffect {
  std::optional<std::uint64_t> count;
};

using DataRow = std::vector<std::optional<std::string>>;

struct QueryResponse {
  QueryState state = QueryState::Starting;
  std::optional<DatabendError> error;
  std::optional<std::vector<ResponseSchema>> schema;
  std::vector<DataRow> data;
  ResponseStats stats;
  std::optional<std::string> next_uri;
  std::optional<std::string> final_uri;
  std::optional<json::Value> session;  // objects ordered by key, the last of a repeated key
  std::optional<QueryAffect> affect;
};

// The whole body; the failure is the reader's message with its position.
Result<QueryResponse, std::string> parse_query_response(std::string_view body);

}  // namespace velmorine::engines::databend

namespace velmorine::json {

template <>
struct Schema<engines::databend::QueryState> : PlainEnum<engines::databend::QueryState> {
  static constexpr Name<engines::databend::QueryState> names[] = {
      {"Starting", engines::databend::QueryState::Starting},
      {"Running", engines::databend::QueryState::Running},
      {"Succeeded", engines::databend::QueryState::Succeeded},
      {"Failed", engines::databend::QueryState::Failed}};
};

template <>
struct Schema<engines::databend::DatabendError> : Record<engines::databend::DatabendError> {
  static constexpr std::string_view name = "DatabendError";
  static constexpr auto fields = std::tuple{field("code", &engines::databend::DatabendError::code),
                                            field("message", &engines::databend::DatabendError::message),
                                            field("detail", &engines::databend::DatabendError::detail)};
};

template <>
struct Schema<engines::databend::ResponseSchema> : Record<engines::databend::ResponseSchema> {
  static constexpr std::string_view name = "ResponseSchema";
  static constexpr auto fields = std::tuple{field("name", &engines::databend::ResponseSchema::name),
                                            field("type", &engines::databend::ResponseSchema::type)};
};

template <>
struct Schema<engines::databend::ResponseStats> : Record<engines::databend::ResponseStats> {
  static constexpr std::string_view name = "ResponseStats";
  static constexpr auto fields = std::tuple{field("running_time_ms", &engines::databend::ResponseStats::running_time_ms)};
};

template <>
struct Schema<engines::databend::QueryAffect> : Record<engines::databend::QueryAffect> {
  static constexpr std::string_view name = "QueryAffect";
  static constexpr auto fields = std::tuple{field("count", &engines::databend::QueryAffect::count)};
};

template <>
struct Schema<engines::databend::QueryResponse> : Record<engines::databend::QueryResponse> {
  static constexpr std::string_view name = "QueryResponse";
  static constexpr auto fields = std::tuple{field("state", &engines::databend::QueryResponse::state),
                                            field("error", &engines::databend::QueryResponse::error),
                                            field("schema", &engines::databend::QueryResponse::schema),
                                            field("data", &engines::databend::QueryResponse::data),
                                            field("stats", &engines::databend::QueryResponse::stats),
                                            field("next_uri", &engines::databend::QueryResponse::next_uri),
                                            field("final_uri", &engines::databend::QueryResponse::final_uri),
                                            field("session", &engines::databend::QueryResponse::session),
                                            field("affect", &engines::databend::QueryResponse::affect)};
};

}  // namespace velmorine::json
