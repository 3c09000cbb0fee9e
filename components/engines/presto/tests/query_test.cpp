// The SQL text's preparation and the conversion of reply rows into cells.
#include <engines/presto/query.hpp>

#include <json/text_reader.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::presto {
namespace {

using cell::CellValue;

// The order of the two steps decides the results. " ;\t; \n" is first trimmed to ";\t;" and then
// loses its last semicolon; the tab is not trimmed again. Semicolons at the front stay, Unicode
// blanks count as white space, and a byte that is not UTF-8 passes through unchanged.
TEST(PrepareSql, TrimsWhiteSpaceThenSemicolons) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"  SELECT 1;;  ", "SELECT 1"},
      {"SELECT 1 ;", "SELECT 1 "},
      {" ;; \n", ""},
      {" ;\t; \n", ";\t"},  // the blank the semicolons uncover stays
      {"\u3000\u00a0SELECT 'é'\u2029", "SELECT 'é'"},
      {"SELECT 1; ;", "SELECT 1; "},
      {"", ""},
      {"\xff", "\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(prepare_sql(c.in), c.out) << c.in;
}

// Expects an array of arrays. The sorted key order is what the object cells in the conversion test
// rely on.
std::vector<DataRow> rows_of(std::string_view json_text) {
  auto v = json::parse(json_text, json::ObjectOrder::Sorted);
  EXPECT_TRUE(v);
  std::vector<DataRow> rows;
  for (auto& r : v->as_array()) rows.push_back(std::move(r.as_array()));
  return rows;
}

// The type name has to match in lower case: under VARBINARY the same text stays text. Cells beyond
// the last column are converted by their JSON kind. Integers become signed up to
// 9223372036854775807 and unsigned from one above it, while 1e3 is a double although its value is
// whole.
TEST(ConvertRows, CellsByJsonKindAndTheVarbinaryColumn) {
  const std::vector<Column> columns{{"v", "varbinary"}, {"x", "VARBINARY"}, {"n", "bigint"}};
  cell::Rows rows;
  auto r = convert_rows(rows, columns,
                        rows_of(R"([["AAE=","AAE=",9223372036854775807,"AAE="],
                                    [null,"x",9223372036854775808,-1,1.5,1e3,true],
                                    ["",[1,{"b":2,"a":1}],{"z":null}],
                                    []])"));
  ASSERT_TRUE(r);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (cell::Row{CellValue(cell::Bytes{0, 1}), CellValue("AAE="),
                                CellValue(std::int64_t{9223372036854775807}), CellValue("AAE=")}));
  EXPECT_EQ(rows[1], (cell::Row{CellValue(), CellValue("x"), CellValue(std::uint64_t{9223372036854775808u}),
                                CellValue(std::int64_t{-1}), CellValue(1.5), CellValue(1000.0), CellValue(true)}));
  EXPECT_EQ(rows[2], (cell::Row{CellValue(cell::Bytes{}),
                                CellValue("[\n  1,\n  {\n    \"a\": 1,\n    \"b\": 2\n  }\n]"),
                                CellValue("{\n  \"z\": null\n}")}));
  EXPECT_TRUE(rows[3].empty());
}

TEST(ConvertRows, ABadBase64TextStopsAtItsRow) {
  const std::vector<Column> columns{{"v", "varbinary"}};
  // Each text breaks one rule of strict Base64: missing padding, a line break, leftover bits that
  // are not zero, a blank, and too much padding.
  for (const char* bad : {"AAE", "AA\nE=", "AAF=", "A A=", "AAE=="}) {
    cell::Rows rows;
    // A raw line break is not allowed inside a JSON string, so that case is written as an escape
    // and becomes a real line break again on parsing.
    auto r = convert_rows(rows, columns, rows_of(std::string(R"([["AAE="],[")") + (bad[2] == '\n' ? "AA\\nE=" : bad) +
                                                 R"("],["AAE="]])"));
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message().rfind("Base64 decode error: ", 0), 0u);
    // The good row before the bad one stays in the output, and the good row after it is not
    // reached.
    EXPECT_EQ(rows.size(), 1u) << bad;
  }
}

}  // namespace
}  // namespace velmorine::engines::presto
