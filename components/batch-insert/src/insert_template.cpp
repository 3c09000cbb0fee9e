/*
 * Builds INSERT text from column settings, for previews, export and batches alike.
 * split_insert_columns reduces the settings to a template, check_template must accept it, and then
 * a header, rows and separators are put together from it. The template's default-row form decides
 * whether rows share one VALUES list or each is a statement of its own, and header, row and
 * separator must agree on that. InsertBatches repeats this for successive slices of the row count.
 */
#include <batch_insert/generate.hpp>
#include <batch_insert/insert_template.hpp>
#include <batch_insert/random.hpp>

#include <algorithm>

namespace velmorine::batch_insert {

DefaultRowForm default_row_form_for(connection_config::SqlEngineKind kind) {
  switch (connection_config::kind_info(kind).dialect) {
    case connection_config::Dialect::MySQL: return DefaultRowForm::EmptyRow;
    case connection_config::Dialect::Databricks: return DefaultRowForm::DefaultKeyword;
    default: return DefaultRowForm::DefaultValues;
  }
}

InsertTemplate split_insert_columns(std::string entry, std::vector<InsertColumn> columns, LiteralStyle style,
                                    DefaultRowForm defaults) {
  InsertTemplate t;
  t.entry = std::move(entry);
  t.style = style;
  t.defaults = defaults;
  for (auto& c : columns) {
    // A column without values is left out of the statement, so the engine fills in its default.
    // Names and generators are added together, which keeps the two in the same order.
    if (c.values.empty()) continue;
    if (!t.generators.empty()) t.column_list += ", ";
    t.column_list += c.name;
    t.generators.push_back(std::move(c.values));
  }
  return t;
}

Result<void, BatchInsertError> check_template(const InsertTemplate& t) {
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
    // random_below needs a bound above 0; split_insert_columns guarantees it by dropping empty
    // lists. A single choice costs no draw.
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
  // Each row will carry its own INSERT, so there is no shared head.
  if (t.statement_per_row()) return {};
  // The keyword form names no columns and its rows read (DEFAULT). The empty-row form falls
  // through and gives "t ()" with rows of ().
  if (t.defaults_only() && t.defaults == DefaultRowForm::DefaultKeyword) return "INSERT INTO " + t.entry + "\nVALUES\n";
  return "INSERT INTO " + t.entry + " (" + t.column_list + ")\nVALUES\n";
}

void append_row(std::string& out, const InsertTemplate& t) {
  if (t.statement_per_row()) {
    out += "INSERT INTO " + t.entry + " DEFAULT VALUES";
    return;
  }
  out.push_back('(');
  if (t.defaults_only() && t.defaults == DefaultRowForm::DefaultKeyword) out += "DEFAULT";
  else append_row_values(out, t.generators, t.style);
  out.push_back(')');
}

std::string_view row_separator(const InsertTemplate& t) { return t.statement_per_row() ? ";\n" : ",\n"; }

std::string generate_values_rows(const InsertTemplate& t, std::size_t rows) {
  std::string out = insert_header(t);
  for (std::size_t i = 0; i < rows; ++i) {
    if (i) out += row_separator(t);
    append_row(out, t);
  }
  out.push_back(';');
  return out;
}

std::optional<std::string> InsertBatches::next_statement() {
  if (rows_left_ == 0) return std::nullopt;
  // A DEFAULT VALUES statement inserts one row; several in one text would
  // need a multi-statement call that not every engine takes.
  std::size_t per = t_.statement_per_row() ? 1 : per_;
  // With 250 rows left and 100 per statement, successive calls give 100, 100 and 50 rows, then
  // nullopt.
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(rows_left_, per));
  rows_left_ -= n;
  return generate_values_rows(t_, n);
}

}  // namespace velmorine::batch_insert
