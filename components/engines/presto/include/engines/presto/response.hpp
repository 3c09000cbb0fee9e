// The reply document of every statement request, as this client reads it:
// `QueryResponse` and the records inside it, read straight from the body by
// the typed JSON reader (record rules: unknown keys skipped, a listed key
// twice "duplicate field", array forms by position, positions in every
// failure). Only the cells of `data` become general JSON values, objects
// with their keys in ascending byte order.
#pragma once

#include <json/typed.hpp>
#include <json/value.hpp>
#include <runtime/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorine::engines::presto {

struct Column {
  std::string name;
  std::string type;  // as the engine sent it
  bool operator==(const Column&) const = default;
};

struct QueryStats {
  std::optional<std::uint64_t> elapsedTimeMillis;
  bool operator==(const QueryStats&) const = default;
};

struct FailureInfo {
  std::string type;
  std::optional<std::string> message;
  bool operator==(const FailureInfo&) const = default;
};

struct QueryError {
  std::int32_t errorCode = 0;
  std::string errorName;
  std::string errorType;
  std::string message;
  std::optional<FailureInfo> failureInfo;
  bool operator==(const QueryError&) const = default;

  // "{errorName}: {message} ({errorType})"; code and failure info are held only.
  std::string text() const { return errorName + ": " + message + " (" + errorType + ")"; }
};

using DataRow = std::vector<json::Value>;

struct QueryResponse {
  std::optional<std::string> nextUri;
  std::optional<std::vector<Column>> columns;
  std::optional<std::vector<DataRow>> data;
  QueryStats stats;
  std::optional<QueryError> error;
  std::optional<std::uint64_t> updateCount;
  bool operator==(const QueryResponse&) const = default;
};

// The whole body of one reply; the failure is the reader's message with
// " at line L column C".
Result<QueryResponse, std::string> parse_query_response(std::string_view body);

}  // namespace velmorine::engines::presto

namespace velmorine::json {

template <>
struct Schema<engines::presto::Column> : Record<engines::presto::Column> {
  static constexpr std::string_view name = "Column";
  static constexpr auto fields = std::tuple{field("name", &engines::presto::Column::name),
                                            field("type", &engines::presto::Column::type)};
};

template <>
struct Schema<engines::presto::QueryStats> : Record<engines::presto::QueryStats> {
  static constexpr std::string_view name = "QueryStats";
  static constexpr auto fields = std::tuple{field("elapsedTimeMillis", &engines::presto::QueryStats::elapsedTimeMillis)};
};

template <>
struct Schema<engines::presto::FailureInfo> : Record<engines::presto::FailureInfo> {
  static constexpr std::string_view name = "FailureInfo";
  static constexpr auto fields = std::tuple{field("type", &engines::presto::FailureInfo::type),
                                            field("message", &engines::presto::FailureInfo::message)};
};

template <>
struct Schema<engines::presto::QueryError> : Record<engines::presto::QueryError> {
  static constexpr std::string_view name = "QueryError";
  static constexpr auto fields = std::tuple{field("errorCode", &engines::presto::QueryError::errorCode),
                                            field("errorName", &engines::presto::QueryError::errorName),
                                            field("errorType", &engines::presto::QueryError::errorType),
                                            field("message", &engines::presto::QueryError::message),
                                            field("failureInfo", &engines::presto::QueryError::failureInfo)};
};

template <>
struct Schema<engines::presto::QueryResponse> : Record<engines::presto::QueryResponse> {
  static constexpr std::string_view name = "QueryResponse";
  static constexpr auto fields = std::tuple{field("nextUri", &engines::presto::QueryResponse::nextUri),
                                            field("columns", &engines::presto::QueryResponse::columns),
                                            field("data", &engines::presto::QueryResponse::data),
                                            field("stats", &engines::presto::QueryResponse::stats),
                                            field("error", &engines::presto::QueryResponse::error),
                                            field("updateCount", &engines::presto::QueryResponse::updateCount)};
};

}  // namespace velmorine::json
