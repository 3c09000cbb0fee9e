// The INSERT text of generated rows: the template split once from the
// options, then rows and statements drawn from it on demand.
//
//   auto t = split_insert_columns(std::move(o.entry), std::move(o.columns));
//   generate_values_rows(t, 3);
//   // INSERT INTO t (a, b)\nVALUES\n(1, 'x'),\n(2, 'y'),\n(3, 'z');
#pragma once

#include <batch_insert/error.hpp>
#include <batch_insert/literal.hpp>
#include <batch_insert/options.hpp>
#include <runtime/result.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace velmorine::batch_insert {

// How an engine writes a row that takes every column's default, the form a
// template with no column in use generates:
//   EmptyRow        "INSERT INTO t ()\nVALUES\n(),\n();"  (MySQL and its kin)
//   DefaultKeyword  "INSERT INTO t\nVALUES\n(DEFAULT),\n(DEFAULT);"  (Databricks)
//   DefaultValues   "INSERT INTO t DEFAULT VALUES;" once per row, one row a statement
enum class DefaultRowForm : std::uint8_t { EmptyRow, DefaultKeyword, DefaultValues };

DefaultRowForm default_row_form_for(connection_config::SqlEngineKind kind);

struct InsertTemplate {
  std::string entry;
  std::string column_list;                        // columns in use, joined by ", "
  std::vector<std::vector<InsertValue>> generators;  // one non-empty list per column in use
  LiteralStyle style = LiteralStyle::Standard;
  DefaultRowForm defaults = DefaultRowForm::EmptyRow;

  bool defaults_only() const { return generators.empty(); }
  // Rows of defaults in the DEFAULT VALUES form: every row its own statement.
  bool statement_per_row() const { return defaults_only() && defaults == DefaultRowForm::DefaultValues; }
};

// Drops the columns without generators; never fails. With none left, every
// row takes the table's defaults, written in the form `defaults` names.
InsertTemplate split_insert_columns(std::string entry, std::vector<InsertColumn> columns,
                                    LiteralStyle style = LiteralStyle::Standard,
                                    DefaultRowForm defaults = DefaultRowForm::EmptyRow);

// Refuses generators that cannot be sampled. A count of 0 is no error: a
// batch of no rows sends nothing, an export of none writes the head alone.
Result<void, BatchInsertError> check_template(const InsertTemplate& t);

// One row's value texts joined by ", ", appended to `out`.
void append_row_values(std::string& out, const std::vector<std::vector<InsertValue>>& generators, LiteralStyle style);
std::string generate_row_values(const std::vector<std::vector<InsertValue>>& generators,
                                LiteralStyle style = LiteralStyle::Standard);

// "INSERT INTO {entry} ({columns})\nVALUES\n"; empty when every row is a
// statement of its own.
std::string insert_header(const InsertTemplate& t);

// One row as it stands in the text: "(values)", or the whole
// "INSERT INTO {entry} DEFAULT VALUES" statement without its ";".
void append_row(std::string& out, const InsertTemplate& t);

// The text between two rows: ",\n", or ";\n" between statements.
std::string_view row_separator(const InsertTemplate& t);

// One statement of `rows` rows, ending in ";" without a line feed (in the
// DEFAULT VALUES form, `rows` statements joined by line feeds).
std::string generate_values_rows(const InsertTemplate& t, std::size_t rows);

// The statements of a batch run: `count` rows in statements of at most
// `rows_per_statement` rows, each generated only when asked for, so a run
// holds one statement at a time whatever the count.
class InsertBatches {
 public:
  static constexpr std::size_t kRowsPerStatement = 100;
  InsertBatches(InsertTemplate t, std::uint64_t count, std::size_t rows_per_statement = kRowsPerStatement)
      : t_(std::move(t)), rows_left_(count), per_(rows_per_statement) {}
  const InsertTemplate& insert_template() const { return t_; }
  std::uint64_t rows_left() const { return rows_left_; }
  // The next statement, or none when every row was generated.
  std::optional<std::string> next_statement();

 private:
  InsertTemplate t_;
  std::uint64_t rows_left_;
  std::size_t per_;
};

}  // namespace velmorine::batch_insert
