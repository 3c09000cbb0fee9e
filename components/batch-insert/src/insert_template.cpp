#include <batch_insert/generate.hpp>
#include <batch_insert/insert_template.hpp>
#include <batch_insert/random.hpp>

#include <algorithm>

namespace velmorine::batch_insert {

InsertTemplate split_insert_columns(std::string entry, std::vector<InsertColumn> columns, LiteralStyle style) {
  InsertTemplate t;
  t.entry = std::move(entry);
  t.style = style;
  for (auto& c : columns) {
    if (c.values.empty()) continue;
    if (!t.generators.empty()) t.column_list += ", ";
    t.column_list += c.name;
    t.generators.push_back(std::move(c.values));
  }
  return t;
}

Result<void, BatchInsertError> check_template(const InsertTemplate& t, std::uint64_t count, bool need_rows) {
  if (t.generators.empty()) return fail(BatchInsertError{BatchInsertError::Kind::NoColumns, {}});
  if (need_rows && count == 0) return fail(BatchInsertError{BatchInsertError::Kind::NoRows, {}});
  for (const auto& list : t.generators)
    for (const auto& v : list)
      if (auto ok = check_insert_value(v); !ok) return ok;
  return {};
}

void append_row_values(std::string& out, const std::vector<std::vector<InsertValue>>& generators, LiteralStyle style) {
  bool first = true;
  for (const auto& list : generators) {
    if (!first) out += ", ";
    first = false;
    const auto& chosen = list.size() == 1 ? list.front() : list[random_below(list.size())];
    append_value(out, chosen, style);
  }
}

std::string generate_row_values(const std::vector<std::vector<InsertValue>>& generators, LiteralStyle style) {
  std::string out;
  append_row_values(out, generators, style);
  return out;
}

std::string insert_header(const InsertTemplate& t) {
  return "INSERT INTO " + t.entry + " (" + t.column_list + ")\nVALUES\n";
}

std::string generate_values_rows(const InsertTemplate& t, std::size_t rows) {
  std::string out = insert_header(t);
  for (std::size_t i = 0; i < rows; ++i) {
    if (i) out += ",\n";
    out.push_back('(');
    append_row_values(out, t.generators, t.style);
    out.push_back(')');
  }
  out.push_back(';');
  return out;
}

std::optional<std::string> InsertBatches::next_statement() {
  if (rows_left_ == 0) return std::nullopt;
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(rows_left_, per_));
  rows_left_ -= n;
  return generate_values_rows(t_, n);
}

}  // namespace velmorine::batch_insert
