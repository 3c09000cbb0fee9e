// Statements and scripts built from a template.
#include <batch_insert/insert_template.hpp>
#include <batch_insert/preview.hpp>

#include <gtest/gtest.h>

namespace bi = velmorine::batch_insert;

namespace {

// An empty values list stands for a column that has no generator.
bi::InsertColumn col(std::string name, std::vector<bi::InsertValue> values) { return {std::move(name), std::move(values)}; }

// The true marks the text as raw, so it enters the statement unquoted and the whole statement can
// be predicted.
bi::InsertValue custom(std::string v) { return bi::CustomValue{std::move(v), true}; }

// Counts rows by the line break before their opening bracket. The bracket of the column list
// follows a space and is not counted, so "t (a)\nVALUES\n(1),\n(2);" gives 2. A value holding a
// line break and a bracket would add to the count.
std::size_t rows_in(const std::string& statement) {
  std::size_t n = 0;
  for (std::size_t p = statement.find("\n("); p != std::string::npos; p = statement.find("\n(", p + 1)) ++n;
  return n;
}

TEST(InsertTemplate, DropsColumnsWithoutGenerators) {
  // Names arrive already quoted and are copied as they are. Column "b" must vanish from the list
  // and from the rows together, or the values would shift under the wrong names.
  auto t = bi::split_insert_columns("\"s\".\"t\"", {col("\"a\"", {custom("1")}), col("\"b\"", {}),
                                                   col("\"select\"", {custom("2")})});
  EXPECT_EQ(t.column_list, "\"a\", \"select\"");
  EXPECT_EQ(bi::generate_values_rows(t, 2), "INSERT INTO \"s\".\"t\" (\"a\", \"select\")\nVALUES\n(1, 2),\n(1, 2);");
  EXPECT_EQ(bi::generate_values_rows(t, 1), "INSERT INTO \"s\".\"t\" (\"a\", \"select\")\nVALUES\n(1, 2);");
}

TEST(InsertTemplate, NoColumnInUseWritesRowsOfDefaultsInTheEnginesForm) {
  struct Case {
    bi::DefaultRowForm form;
    std::string two_rows;
  };
  // The first two forms put both rows into one statement. DEFAULT VALUES takes no row list, so two
  // rows become two whole statements separated by a line break.
  const Case cases[] = {
      {bi::DefaultRowForm::EmptyRow, "INSERT INTO t ()\nVALUES\n(),\n();"},
      {bi::DefaultRowForm::DefaultKeyword, "INSERT INTO t\nVALUES\n(DEFAULT),\n(DEFAULT);"},
      {bi::DefaultRowForm::DefaultValues, "INSERT INTO t DEFAULT VALUES;\nINSERT INTO t DEFAULT VALUES;"},
  };
  for (const auto& c : cases) {
    auto t = bi::split_insert_columns("t", {col("a", {}), col("b", {})}, bi::LiteralStyle::Standard, c.form);
    EXPECT_EQ(t.column_list, "");
    // A template without any used column is still valid, as the rows can be made of defaults.
    EXPECT_TRUE(bi::check_template(t));
    EXPECT_EQ(bi::generate_values_rows(t, 2), c.two_rows);
  }
  // A DEFAULT VALUES statement holds one row, so a batch runs one per row.
  auto t = bi::split_insert_columns("t", {col("a", {})}, bi::LiteralStyle::Standard, bi::DefaultRowForm::DefaultValues);
  // Three rows must come out as three separate statements here, whereas the batches of ordinary
  // rows hold up to a hundred.
  bi::InsertBatches batches(t, 3);
  std::vector<std::string> statements;
  while (auto s = batches.next_statement()) statements.push_back(*s);
  EXPECT_EQ(statements, std::vector<std::string>(3, "INSERT INTO t DEFAULT VALUES;"));
}

TEST(InsertTemplate, EachEngineWritesItsRowOfDefaults) {
  using K = velmorine::connection_config::SqlEngineKind;
  EXPECT_EQ(bi::default_row_form_for(K::MySQL), bi::DefaultRowForm::EmptyRow);
  EXPECT_EQ(bi::default_row_form_for(K::ManticoreSearch), bi::DefaultRowForm::EmptyRow);
  EXPECT_EQ(bi::default_row_form_for(K::Databricks), bi::DefaultRowForm::DefaultKeyword);
  for (K k : {K::PostgreSQL, K::SQLite, K::MSSQL, K::ClickHouse, K::DuckDB, K::Trino, K::R2Sql})
    EXPECT_EQ(bi::default_row_form_for(k), bi::DefaultRowForm::DefaultValues) << static_cast<int>(k);
}

TEST(InsertTemplate, NoRowsIsNoError) {
  auto used = bi::split_insert_columns("t", {col("a", {bi::NullValue{}})});
  EXPECT_TRUE(bi::check_template(used));
}

TEST(InsertTemplate, BatchesOfAHundred) {
  auto t = bi::split_insert_columns("t", {col("a", {bi::RandomBoolean{}})});
  struct Case {
    std::uint64_t count;
    std::vector<std::size_t> sizes;
  };
  // The last batch takes the remainder: 250 splits into 100, 100 and 50. An exact multiple such as
  // 200 must not end with an empty statement, and a count of 0 yields nothing on the first call.
  const Case cases[] = {{250, {100, 100, 50}}, {200, {100, 100}}, {1, {1}}, {0, {}}};
  for (const auto& c : cases) {
    bi::InsertBatches batches(t, c.count);
    std::vector<std::size_t> sizes;
    while (auto s = batches.next_statement()) sizes.push_back(rows_in(*s));
    EXPECT_EQ(sizes, c.sizes) << c.count;
  }
}

TEST(InsertTemplate, SeveralGeneratorsMixPerRow) {
  auto t = bi::split_insert_columns("t", {col("a", {bi::NullValue{}, bi::RandomInteger{1, 9}})});
  int nulls = 0;
  // The row has a single column, so its text is either NULL or one digit, and the comparison adds
  // 1 or 0.
  for (int i = 0; i < 2000; ++i) nulls += bi::generate_row_values(t.generators) == "NULL";
  // With an even choice about 1000 of 2000 rows are NULL, with a standard deviation near 22. The
  // limits lie about nine deviations away, so chance will not break the test.
  EXPECT_GT(nulls, 800);
  EXPECT_LT(nulls, 1200);
}

TEST(Preview, RowCountsAndComment) {
  auto options = [](std::uint64_t count) {
    return bi::BatchInsertOptions{"t", {col("a", {bi::RandomUuid{}})}, count};
  };
  struct Case {
    std::uint64_t count;
    std::size_t rows;
  };
  // The preview shows at most ten rows: 3 stays 3, 25 and 1000000 both give 10.
  for (auto c : {Case{3, 3}, Case{25, 10}, Case{10, 10}, Case{1000000, 10}}) {
    auto p = bi::batch_insert_preview(options(c.count));
    ASSERT_TRUE(p);
    // rfind with position 0 can match only at the start, so a result of 0 means that the preview
    // begins with this text.
    EXPECT_EQ(p->rfind("-- Example\nINSERT INTO t (a)\nVALUES\n(", 0), 0u);
    EXPECT_EQ(rows_in(*p), c.rows) << c.count;
    EXPECT_EQ(p->back(), ';');
  }
  // With no rows the comment line stands alone, without an INSERT that would have nothing to
  // insert.
  EXPECT_EQ(*bi::batch_insert_preview(options(0)), "-- Example\n");
  EXPECT_EQ(*bi::batch_insert_preview(bi::BatchInsertOptions{"t", {col("a", {})}, 3}, bi::LiteralStyle::Standard,
                                      bi::DefaultRowForm::DefaultKeyword),
            "-- Example\nINSERT INTO t\nVALUES\n(DEFAULT),\n(DEFAULT),\n(DEFAULT);");
}

}  // namespace
