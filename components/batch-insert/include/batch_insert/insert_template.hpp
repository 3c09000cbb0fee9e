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
#include <string>
#include <vector>

namespace velmorine::batch_insert {

struct InsertTemplate {
  std::string entry;
  std::string column_list;                        // columns in use, joined by ", "
  std::vector<std::vector<InsertValue>> generators;  // one non-empty list per column in use
  LiteralStyle style = LiteralStyle::Standard;
};

// Drops the columns without generators; never fails.
InsertTemplate split_insert_columns(std::string entry, std::vector<InsertColumn> columns,
                                    LiteralStyle style = LiteralStyle::Standard);

// Refuses what would be no valid INSERT (no column in use, and when
// `need_rows`, a count of 0) and generators that cannot be sampled.
Result<void, BatchInsertError> check_template(const InsertTemplate& t, std::uint64_t count, bool need_rows);

// One row's value texts joined by ", ", appended to `out`.
void append_row_values(std::string& out, const std::vector<std::vector<InsertValue>>& generators, LiteralStyle style);
std::string generate_row_values(const std::vector<std::vector<InsertValue>>& generators,
                                LiteralStyle style = LiteralStyle::Standard);

// "INSERT INTO {entry} ({columns})\nVALUES\n"
std::string insert_header(const InsertTemplate& t);

// One statement of `rows` rows, ending in ";" without a line feed.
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
