// The reply records of a statement, read by the typed JSON reader (unknown
// keys skipped, a listed key twice fails, array forms by position).
#pragma once

#include <json/typed.hpp>

#include <optional>
#include <string>
#include <vector>

namespace velmorine::engines::clickhouse {

struct MetaColumn {
  std::string name;
  std::string type;
};

struct QueryResponse {
  std::vector<MetaColumn> meta;
  std::vector<std::vector<std::string>> data;
  std::optional<std::string> exception;
};

struct ExceptionResponse {
  std::string exception;
};

}  // namespace velmorine::engines::clickhouse

namespace velmorine::json {

template <>
struct Schema<engines::clickhouse::MetaColumn> : Record<engines::clickhouse::MetaColumn> {
  static constexpr std::string_view name = "MetaColumn";
  static constexpr auto fields = std::tuple{field("name", &engines::clickhouse::MetaColumn::name),
                                            field("type", &engines::clickhouse::MetaColumn::type)};
};

template <>
struct Schema<engines::clickhouse::QueryResponse> : Record<engines::clickhouse::QueryResponse> {
  static constexpr std::string_view name = "QueryResponse";
  static constexpr auto fields = std::tuple{field("meta", &engines::clickhouse::QueryResponse::meta),
                                            field("data", &engines::clickhouse::QueryResponse::data),
                                            field("exception", &engines::clickhouse::QueryResponse::exception)};
};

template <>
struct Schema<engines::clickhouse::ExceptionResponse> : Record<engines::clickhouse::ExceptionResponse> {
  static constexpr std::string_view name = "ExceptionResponse";
  static constexpr auto fields = std::tuple{field("exception", &engines::clickhouse::ExceptionResponse::exception)};
};

}  // namespace velmorine::json
