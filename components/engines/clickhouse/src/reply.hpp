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

// One cell of "data" as the JSONCompact format writes it: null for a NULL
// of any nullable type; a string as its text; any other value (a number,
// true or false, an array, an object) as its JSON text exactly as written,
// so that no digit is lost to a conversion.
struct ReplyCell {
  std::optional<std::string> text;  // none: NULL
};

struct QueryResponse {
  std::vector<MetaColumn> meta;
  std::vector<std::vector<ReplyCell>> data;
  std::optional<std::string> exception;
};

struct ExceptionResponse {
  std::string exception;
};

}  // namespace velmorine::engines::clickhouse

namespace velmorine::json {

template <>
struct Schema<engines::clickhouse::ReplyCell> {
  using Cell = engines::clickhouse::ReplyCell;
  template <class Src>
  static Result<Cell> read(Src& src) {
    if constexpr (Src::is_text) {
      TextReader& r = src.reader();
      const int c = r.parse_whitespace();
      if (c == '"') {
        auto s = src.string("a string");
        if (!s) return fail(std::move(s.error()));
        return Cell{std::move(*s)};
      }
      if (c == 'n') {
        if (auto ok = src.unit("null", false); !ok) return fail(std::move(ok.error()));
        return Cell{};
      }
      const std::size_t start = r.index();
      if (auto ok = r.ignore_value(); !ok) return fail(std::move(ok.error()));
      return Cell{std::string(r.text().substr(start, r.index() - start))};
    } else {
      auto v = src.value();
      if (!v) return fail(std::move(v.error()));
      if (v->is_null()) return Cell{};
      if (v->is_string()) return Cell{v->as_string()};
      return Cell{to_compact(*v)};
    }
  }
  static void write(std::string& out, const Cell& cell) {
    if (cell.text)
      append_string(out, *cell.text);
    else
      out.append("null");
  }
};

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
