// The record the test-data dialog sends as the argument `options`: the
// INSERT target, every column with its value generators, and the row count.
#pragma once

#include <batch_insert/insert_value.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace velmorine::batch_insert {

struct InsertColumn {
  std::string name;                 // already quoted by the page; used verbatim
  std::vector<InsertValue> values;  // empty: the column takes no part
};

struct BatchInsertOptions {
  std::string entry;  // the text after INSERT INTO, already quoted by the page
  std::vector<InsertColumn> columns;
  std::uint64_t count = 0;
};

json::Result<BatchInsertOptions> batch_insert_options_from_value(const json::Value& value);

}  // namespace velmorine::batch_insert

namespace velmorine::json {

template <>
struct Schema<batch_insert::InsertColumn> : Record<batch_insert::InsertColumn> {
  static constexpr std::string_view name = "InsertColumn";
  static constexpr auto fields = std::tuple{field("name", &batch_insert::InsertColumn::name),
                                            field("values", &batch_insert::InsertColumn::values)};
};

template <>
struct Schema<batch_insert::BatchInsertOptions> : Record<batch_insert::BatchInsertOptions> {
  static constexpr std::string_view name = "BatchInsertOptions";
  static constexpr auto fields = std::tuple{
      field("entry", &batch_insert::BatchInsertOptions::entry),
      field("columns", &batch_insert::BatchInsertOptions::columns),
      field("count", &batch_insert::BatchInsertOptions::count).describe_as("usize"),
  };
};

}  // namespace velmorine::json
